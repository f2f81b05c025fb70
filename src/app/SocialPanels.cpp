/*
 * Builds the share button with its confirmation toast, and the two panels of an error report, as
 * node trees under a parent the caller gives. The builders attach behaviours and connect clicks,
 * but leave the work itself to social::Share, social::Send_Error and the Demarage controller. The
 * toast has to be built before a share button that uses it, because its node travels in the
 * ShareSetup. Toast, notice and report panel are left inactive, so other code has to activate
 * them.
 */
#include "app/SocialPanels.h"

#include "app/MenuWidgets.h"
#include "app/Theme.h"
#include "menus/Demarage.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "social/Send_Error.h"
#include "social/Share.h"
#include "ui/SmallBehaviours.h"

#include <algorithm>

namespace chabaka::app {

using namespace menu;

namespace {

constexpr Colour kFieldFill{0.93f, 0.94f, 0.96f, 1};
constexpr Colour kQuestionFill{0.85f, 0.91f, 0.95f, 1};

// A label on the left and its value on the right of one row of the card.
ui::Text& numberRow(Node& card, const char* name, float y, const std::string& caption) {
    // The row hangs from the card's top edge, so y is negative and grows more negative down the
    // card.
    Node& row = box(card, name, {0.5f, 1}, {0, y}, {780, 80});
    auto& c = arabicLabel(area(row, "Caption", {0.45f, 0}, {1, 1}), caption, 48, theme::kMuted);
    c.alignment = ui::TextAlign::MiddleRight;
    // The value starts empty and takes the left 45 % of the row; the returned reference is how the
    // caller fills it later.
    auto& v = label(area(row, "Value", {0, 0}, {0.45f, 1}), "", 52, theme::kInk);
    v.alignment = ui::TextAlign::MiddleLeft;
    return v;
}

} // namespace

Node& buildShareConfirmation(Node& parent, const art::ArtLibrary& art) {
    Node& toast = box(parent, "ShareConfirmation", {0.5f, 0}, {0, 330}, {940, 190});
    roundedImage(toast, art, theme::kInk);
    // "The invitation and the store link are copied"
    arabicLabel(area(toast, "Text", {0, 0.45f}, {1, 1}, {30, 0}, {30, 10}),
                "\u0646\u064F\u0633\u062E\u062A \u0627\u0644\u062F\u0639\u0648\u0629 "
                "\u0648\u0631\u0627\u0628\u0637 \u0627\u0644\u0645\u062A\u062C\u0631",
                52, kPanelWhite);
    // The file name takes the lower 45 % of the toast and the message the rest: of 190 units, 85.5
    // and 104.5 before the insets.
    label(area(toast, "Picture", {0, 0}, {1, 0.45f}, {30, 14}, {30, 0}), "screenshot.png", 38,
          kGold);
    // The delay is set while building, so it is already in place when the toast is first shown.
    toast.addComponent<anim::Hide_After_Second>().delai = 3;
    toast.setActive(false);
    return toast;
}

social::Share& buildShareButton(Node& parent, const char* name, Vec2 anchor, Vec2 position,
                                Vec2 size, Colour fill, Colour ink, const art::ArtLibrary& art,
                                const ShareSetup& setup) {
    auto& b = button(parent, name, anchor, position, size, "", art, {}, fill, ink);
    // Taking the shorter side keeps the square icon inside a button of either proportion: 300 x
    // 100 gives an icon of 64 x 64.
    const float side = std::min(size.x, size.y) * 0.64f;
    Node& icon = box(b.node(), "Icon", {0.5f, 0.5f}, {0, 0}, {side, side});
    icon.addComponent<ui::Image>(ink).sprite = art.find("Share");
    auto& share = b.node().addComponent<social::Share>();
    // The values are copied out of `setup`, which therefore need not outlive this call; the share
    // sheet and the confirmation node it points to are not owned here.
    share.capture = setup.capture;
    share.shareSheet = setup.shareSheet;
    share.dataFolder = setup.dataFolder;
    share.confirmation = setup.confirmation;
    // The listener runs long after this function returns, so it holds a handle and looks the
    // component up at each press; an empty handle makes the press do nothing.
    Handle<social::Share> sh = share.handleAs<social::Share>();
    b.onClick.addSceneListener([sh] {
        if (social::Share* s = sh.get())
            s->ShareBtnPress();
    });
    return share;
}

ErrorReportPanels buildErrorReportPanels(Node& parent, const art::ArtLibrary& art,
                                         menus::Demarage& d, Node* settingsPanel) {
    ErrorReportPanels out;

    Node& notice = box(parent, "ErrorNotice", {0.5f, 0.5f}, {0, 0}, {900, 360});
    roundedImage(notice, art, theme::kInk, "Panel");
    // "Touch the clue that holds the error"
    arabicLabel(area(notice, "Text", {0, 0}, {1, 1}, {40, 30}, {40, 30}),
                "\u0627\u0644\u0645\u0633 \u0627\u0644\u062A\u0639\u0631\u064A\u0641 "
                "\u0627\u0644\u0630\u064A \u0641\u064A\u0647 \u0627\u0644\u062E\u0637\u0623",
                64, kPanelWhite);
    notice.addComponent<social::Send_Error>().Setting_panel = settingsPanel;
    notice.setActive(false);
    out.notice = &notice;

    // The shaded root covers the whole parent and holds the card, so switching this one node shows
    // or hides both.
    Node& root = area(parent, "ErrorSenderPanel", {0, 0}, {1, 1});
    root.addComponent<ui::Image>(kShade);
    Node& card = box(root, "Card", {0.5f, 0.5f}, {0, 120}, {960, 1000});
    roundedImage(card, art, kPanelWhite, "Panel");
    // "Report an error"
    arabicLabel(box(card, "Title", {0.5f, 1}, {0, -90}, {800, 100}),
                "\u0627\u0644\u0625\u0628\u0644\u0627\u063A \u0639\u0646 \u062E\u0637\u0623", 68,
                theme::kInk);
    // "Level", "Grid", "Clue"
    d.Level_NumberText =
        &numberRow(card, "Level", -200, "\u0627\u0644\u0645\u0633\u062A\u0648\u0649");
    // Rows are 80 high and placed 85 apart (-200, -285, -370), which leaves a gap of 5; keep that
    // step when adding a row, and move the question box below them.
    d.Chabaka_NumberText = &numberRow(card, "Grid", -285, "\u0627\u0644\u0634\u0628\u0643\u0629");
    d.Question_NumberText =
        &numberRow(card, "Clue", -370, "\u0627\u0644\u062A\u0639\u0631\u064A\u0641");

    Node& question = box(card, "Question", {0.5f, 1}, {0, -520}, {820, 180});
    roundedImage(question, art, kQuestionFill);
    auto& q =
        label(area(question, "Text", {0, 0}, {1, 1}, {24, 10}, {24, 10}), "", 52, theme::kInk);
    // Clues vary in length, so the text may shrink from 52 down to 30 to stay within the box, 772
    // x 160 after the insets.
    q.bestFit = true;
    q.minFontSize = 30;
    d.Question_Text = &q;

    Node& field = box(card, "Comment", {0.5f, 1}, {0, -720}, {820, 130});
    roundedImage(field, art, kFieldFill);
    auto& input = field.addComponent<ui::InputField>();
    auto& typed = label(area(field, "Text", {0, 0}, {1, 1}, {30, 0}, {30, 0}), "", 52, theme::kInk);
    // Arabic letters must be joined as they are typed, so shaping is set here on a text made by
    // `label`.
    typed.shaping = text::ShapeOptions{};
    typed.alignment = ui::TextAlign::MiddleRight;
    input.setTextComponent(&typed);
    // The same insets and right alignment as the typed text make the hint stand where the answer
    // will appear.
    Node& hint = area(field, "Placeholder", {0, 0}, {1, 1}, {30, 0}, {30, 0});
    // "What is wrong?"
    arabicLabel(hint, "\u0645\u0627 \u0627\u0644\u062E\u0637\u0623\u061F", 48, theme::kMuted)
        .alignment = ui::TextAlign::MiddleRight;
    input.setPlaceholder(&hint);
    d.inputField_Eroor = &input;

    // Both click handlers outlive this call, so they capture handles by value, not references to
    // the locals. Send leaves closing the panel to the controller, while Cancel only hides the
    // panel and does not itself clear the comment.
    Handle<menus::Demarage> dh = d.handleAs<menus::Demarage>();
    Handle<Node> panel = root.handle();
    // "Send", "Cancel"
    button(
        card, "Send", {0.5f, 0}, {200, 120}, {360, 130}, "\u0625\u0631\u0633\u0627\u0644", art,
        [dh] {
            if (auto* dd = dh.get())
                dd->Upload_Error();
        },
        theme::kAccent, kPanelWhite);
    button(
        card, "Cancel", {0.5f, 0}, {-200, 120}, {360, 130}, "\u0625\u0644\u063A\u0627\u0621", art,
        [panel] {
            if (Node* n = panel.get())
                n->setActive(false);
        },
        Colour{0.9f, 0.91f, 0.93f, 1}, theme::kInk);
    root.setActive(false);
    out.panel = &root;
    // The controller now holds the panel along with its texts and input field; all of them belong
    // to the tree under `parent`.
    d.Error_Sender_Panel = &root;
    return out;
}

} // namespace chabaka::app
