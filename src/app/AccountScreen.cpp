/*
 * Builds the account screen as one tree of nodes under the given canvas and hands back raw
 * pointers to the parts other code needs. The Account_Manager sits on the screen node and is the
 * hub: its fields are filled with the controls as they are made, and most presses come back to it
 * as method calls. Callbacks hold handles, not pointers, and do nothing once their target is gone.
 * The rename panel is built in the middle of the work but moved to the end and hidden before
 * returning.
 */
#include "app/AccountScreen.h"

#include "app/AccountWidgets.h"
#include "app/Theme.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/Account_Manager.h"
#include "profile/IVPickerExample.h"
#include "profile/LogoController.h"
#include "profile/Logo_Manager.h"
#include "profile/ScreenHelpers.h"

namespace chabaka::app {

using namespace widgets;

// The returned pointers refer to objects in the canvas tree, so they are of use only while that
// tree lives. Without a picker, the result's picker stays null and the avatar has no edit button.
AccountScreen buildAccountScreen(Node& canvas, const sync::Services& services, ImagePicker* picker,
                                 std::string defaultAvatar, std::function<void()> onPlay) {
    AccountScreen out;
    Node& screen = fill(canvas, "Account");
    screen.addComponent<ui::Image>(theme::kBackground);
    out.screen = &screen;
    // Wired below, once every control exists: Start reads the account.
    auto& manager = screen.addComponent<Account_Manager>(services);
    out.manager = &manager;
    auto self = manager.handleAs<Account_Manager>();
    // Turns a manager method into a button callback. The lambda copies the handle and looks the
    // manager up at each press, so a button that outlives the manager does nothing.
    auto call = [self](void (Account_Manager::*fn)()) {
        return [self, fn] {
            if (Account_Manager* m = self.get())
                (m->*fn)();
        };
    };

    Node& header = box(screen, "Header", {1080, 260}, {0, 830});
    header.addComponent<ui::Image>(theme::kInk);
    label(box(header, "Title", {1000, 160}, {0, 10}), "شبكة", 110, kWhite, true);

    // The middle of the screen is left to the medium-rectangle advert.
    // The avatar: a round frame around the picture, and its edit button.
    Node& frame = box(screen, "AvatarFrame", {300, 300}, {-270, 520});
    frame.addComponent<ui::Image>(circleSprite(), theme::kAccent);
    // The picture is 250 wide in a frame of 300, which leaves 50 units across for the accent ring
    // to show.
    Node& avatar = box(frame, "Avatar", {250, 250});
    auto& picture = avatar.addComponent<ui::Image>(roundedSprite(), Colour{0.85f, 0.87f, 0.9f, 1});
    picture.preserveAspect = true;
    auto& logo = avatar.addComponent<LogoController>(services);
    logo.imageUrl = std::move(defaultAvatar);
    out.avatar = &logo;
    if (picker) {
        Node& handler = screen.addChild("Picker");
        handler.setActive(false);
        auto& ivp = handler.addComponent<IVPickerExample>(services, picker);
        ivp.logoController = &logo;
        out.picker = &ivp;
        // A child of the frame, not of the screen, so its offset follows the avatar when the frame
        // is moved.
        Node& edit = box(frame, "EditPhoto", {100, 100}, {110, -110});
        edit.addComponent<ui::Image>(circleSprite(), theme::kInk);
        edit.addComponent<ui::Button>();
        label(fill(edit, "Label"), "+", 80, kWhite);
        auto& lm = edit.addComponent<Logo_Manager>();
        lm.iVPickerExample = &ivp;
    }

    Node& hello = box(screen, "Hello", {600, 100}, {170, 590});
    manager.Hello = &label(hello, "", 56, theme::kInk, true);
    manager.Hello->bestFit = true;
    manager.Hello->minFontSize = 30;

    // The rename panel: an overlay with the entry, confirm and cancel.
    Node& renamePanel = fill(screen, "RenamePanel");
    renamePanel.addComponent<ui::Image>(kShade);
    Node& card = box(renamePanel, "Card", {920, 560}, {0, 570});
    panel(card, kCard);
    label(box(card, "Title", {840, 90}, {0, 180}), "اكتب اسمك الجديد", 50, theme::kInk, true);
    manager.inputField = &input(card, "Name", "ستة أحرف على الأقل", {800, 120}, {0, 40});
    ui::Button& confirm = button(card, "Confirm", "تأكيد", {360, 120}, {200, -160}, theme::kAccent,
                                 call(&Account_Manager::rename));
    // Hidden at first, which also blocks Enter: the end-of-edit listener below tests this node's
    // active state.
    confirm.node().setActive(false);
    manager.confirmButton = &confirm;
    // The caption is looked up by name, so the button helper must keep naming that child "Label";
    // the lookup is used without a null test, and only the Text on it may be absent.
    manager.confirmCaption = confirm.node().child("Label")->getComponent<ui::Text>();
    if (manager.confirmCaption) {
        manager.confirmCaption->bestFit = true;
        manager.confirmCaption->minFontSize = 24;
    }
    manager.inputField->onValueChanged.addListener(
        [m = manager.handleAs<Account_Manager>()](const std::string& typed) {
            if (Account_Manager* a = m.get())
                a->Name_Changed(typed);
        });
    // Enter in the entry confirms, as the button does once the name is long enough.
    manager.inputField->onEndEdit.addListener(
        [c = confirm.handleAs<ui::Button>()](const std::string&) {
            // Losing the button, hiding it or its panel, or making it not interactable each stops
            // Enter from renaming. Going through click() keeps one route for both ways of
            // confirming.
            if (ui::Button* b = c.get(); b && b->node().activeInHierarchy() && b->interactable())
                b->click();
        });
    button(card, "Cancel", "إلغاء", {360, 120}, {-200, -160}, theme::kMuted,
           [panel = renamePanel.handle()] {
               if (Node* p = panel.get())
                   p->setActive(false);
           });
    // Gets the same entry and confirm node as the manager, so replacing either control means
    // updating both.
    auto& watcher = renamePanel.addComponent<InputTextController>();
    watcher.UserText = manager.inputField;
    watcher.UserButton = &confirm.node();
    manager.renamePanel = &renamePanel;

    button(screen, "Rename", "تغيير الاسم", {400, 100}, {170, 450}, theme::kMuted,
           [panel = renamePanel.handle()] {
               if (Node* p = panel.get())
                   p->setActive(true);
           });

    ui::Button& play =
        button(screen, "Play", "العب", {660, 170}, {0, -390}, theme::kAccent, std::move(onPlay));
    play.node().setActive(false); // shown once the account is known
    manager.playButton = &play.node();

    // Three external pages of grids: classic, Arabic and picture grids.
    Node& links = box(screen, "Links", {1080, 220}, {0, -610});
    label(box(links, "Title", {1000, 70}, {0, 75}), "شبكات أخرى", 42, theme::kMuted, true);
    // Centres 350 apart with widths of 320 leave gaps of 30 between the three links.
    button(links, "Classic", "كلاسيكي", {320, 110}, {-350, -30}, theme::kInk,
           call(&Account_Manager::To_Classic_Chabaka));
    button(links, "Arabic", "عربية", {320, 110}, {0, -30}, theme::kInk,
           call(&Account_Manager::To_Arabic_Chabaka));
    button(links, "Photos", "صور", {320, 110}, {350, -30}, theme::kInk,
           call(&Account_Manager::To_Photos_Chabaka));

    button(screen, "Quit", "خروج", {360, 110}, {0, -810}, kDanger, call(&Account_Manager::Quit));

    // The overlay draws last, above the controls it covers.
    renamePanel.setSiblingIndex(screen.children().size() - 1);
    renamePanel.setActive(false);
    return out;
}

} // namespace chabaka::app
