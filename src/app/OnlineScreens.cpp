/*
 * Builds the online half of the game scene on top of the screens that already exist: the lobby
 * with its room tiles, the in-room menu, score, chat and loser panels over the grid, and the
 * hidden nodes carrying the online components. The helpers make the visual parts and return the
 * pointers that the main builder hands to the components. The main builder works in order: first
 * empty inactive nodes, then screens, then components with their links to each other, and last the
 * hooks into the menu, rating and grid code. Listeners hold handles rather than pointers, so one
 * that fires after its target is gone does nothing.
 */
#include "app/OnlineScreens.h"

#include "app/GameScene.h"
#include "app/MenuWidgets.h"
#include "app/Theme.h"
#include "core/Persistent.h"
#include "grid/DemarageGrid.h"
#include "menus/Demarage.h"
#include "menus/Modes.h"
#include "online/Chat_Controller.h"
#include "online/Chat_Manager.h"
#include "online/Creat_Chat.h"
#include "online/CurrentRoom.h"
#include "online/CurrentWiner.h"
#include "online/Looby.h"
#include "online/LoobyManager.h"
#include "online/RoomController.h"
#include "online/Rooms_Inactive_Deleter.h"
#include "online/Scors_spawner.h"
#include "online/Scroll_Mouver.h"
#include "online/Winer_Controller.h"
#include "platform/engine/Node.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "social/Rating_Manager.h"
#include "ui/PanelTweens.h"

namespace chabaka::app {

using namespace menu;

namespace {

constexpr Colour kTileOpen{1, 1, 1, 1};
constexpr Colour kTileWon{1.0f, 0.95f, 0.80f, 1};
constexpr Colour kLive{0.20f, 0.78f, 0.35f, 1};
constexpr Vec2 kTileSize{1000, 300};
// The same gap serves the lobby's column layout and the manager's stride: 300 high plus 30 between
// gives 330 from one tile to the next. Changing the tile size or the gap here keeps both in step.
constexpr float kTileSpacing = 30;

// Turns a member function into a click listener. The target is held as a handle and looked up at
// each call, so a button may outlive the component it drives. Where T is named at the call, a
// function inherited from a base class converts to T's own member pointer.
template <typename T> std::function<void()> call(T& target, void (T::*op)()) {
    Handle<T> h = target.template handleAs<T>();
    return [h, op] {
        if (T* t = h.get())
            (t->*op)();
    };
}

// A one-line text: wrapping is off, so long names run on in one line instead of breaking. The
// reference is returned so that the caller can store it in the component that fills it in later.
ui::Text& plain(Node& n, std::string s, float size, Colour c,
                ui::Alignment align = ui::Alignment::MiddleCenter) {
    auto& t = label(n, std::move(s), size, c);
    t.alignment = align;
    t.wrap = false;
    return t;
}

// One room's tile; the lobby makes one per room on every reload.
online::CurrentRoom* makeTile(Node& parent, const art::ArtLibrary& art,
                              std::function<void(const std::string&)> tell) {
    Node& t = parent.addChild("Room");
    // Only the size is set, since the lobby's column stacks the tiles and places them.
    t.rect().sizeDelta = kTileSize;
    auto& bg = roundedImage(t, art, kTileOpen, "Panel");
    auto& tile = t.addComponent<online::CurrentRoom>();
    tile.Background = &bg;
    tile.N = kTileOpen;
    tile.W = kTileWon;
    tile.tellPlayer = std::move(tell);
    tile.RoomNameText = &plain(box(t, "Name", {1, 1}, {-300, -55}, {540, 80}), "", 58, theme::kInk,
                               ui::Alignment::MiddleRight);
    tile.Text[0] = &plain(box(t, "Creator", {1, 1}, {-300, -120}, {540, 50}), "", 36, theme::kMuted,
                          ui::Alignment::MiddleRight);
    const char* lines[] = {"Level", "Chabaka", "Total"};
    // The creator line took slot 0, so these three fill slots 1 to 3. They run from right to left
    // along the bottom edge: x is -170, -420 and -670 from the right corner, a step equal to the
    // 250 width, so neighbours touch without overlapping.
    for (int i = 0; i < 3; ++i)
        tile.Text[static_cast<std::size_t>(i + 1)] =
            &plain(box(t, lines[i], {1, 0}, {-170 - 250.0f * static_cast<float>(i), 60}, {250, 50}),
                   "", 34, theme::kInk);
    tile.CountText =
        &plain(box(t, "Count", {1, 1}, {-660, -55}, {140, 60}), "", 40, theme::kAccent);
    tile.HightScoreText =
        &plain(box(t, "BestCaption", {0, 1}, {190, -55}, {300, 50}), "", 34, theme::kMuted);
    tile.first_Player =
        &plain(box(t, "BestPlayer", {0, 1}, {190, -110}, {300, 50}), "", 38, theme::kInk);
    tile.First_score =
        &plain(box(t, "BestScore", {0, 1}, {190, -160}, {300, 50}), "", 38, theme::kAccent);
    auto& join = button(t, "Join", {0, 0}, {140, 70}, {220, 100}, "", art, {}, theme::kAccent,
                        kPanelWhite, 44);
    tile.Join = &join;
    // The caption is empty at this point, so the button may come without a text child. The
    // fallback below adds one, so the tile has a caption to write to in either case.
    tile.ButtonText = join.node().getComponentInChildren<ui::Text>(true);
    if (!tile.ButtonText)
        tile.ButtonText = &plain(area(join.node(), "Caption", {0, 0}, {1, 1}), "", 44, kPanelWhite);
    join.onClick.addSceneListener(
        call<online::CurrentRoom>(tile, &online::CurrentRoom::JoinToRoom));
    // The lock, the crown and the live dot are left active after building, unlike the stars and
    // the away line of a score row. Which of them shows is up to the tile component.
    Node& lock = box(t, "Locker", {0, 0}, {310, 70}, {80, 80});
    lock.addComponent<ui::Image>(theme::kMuted).sprite = art.find("Lock");
    tile.Locker = &lock;
    Node& crown = box(t, "Taj", {0, 1}, {60, -60}, {90, 90});
    crown.addComponent<ui::Image>(kGold).sprite = art.find("Crown");
    tile.Taj = &crown;
    Node& live = box(t, "Clignotant", {1, 1}, {-40, -40}, {36, 36});
    roundedImage(live, art, kLive);
    tile.Clignotant = &live;
    return &tile;
}

// Makes one line of the ranking. The score panel's spawner calls it through its factory, and the
// texts start empty. The row is 820 wide to fit the panel's inner width: 900 less a margin of 40
// on both sides.
online::Scors_Controller* makeScoreRow(Node& parent, const art::ArtLibrary& art) {
    Node& r = parent.addChild("Row");
    r.rect().sizeDelta = {820, 110};
    roundedImage(r, art, Colour{0.95f, 0.96f, 0.98f, 1}, "Cell");
    auto& row = r.addComponent<online::Scors_Controller>();
    row.NumberText = &plain(box(r, "Rank", {1, 0.5f}, {-60, 0}, {90, 90}), "", 50, theme::kAccent);
    row.NameText = &plain(box(r, "Name", {1, 0.5f}, {-330, 0}, {430, 80}), "", 44, theme::kInk,
                          ui::Alignment::MiddleRight);
    row.ScoreText = &plain(box(r, "Score", {0, 0.5f}, {330, 0}, {150, 80}), "", 40, theme::kMuted);
    // "Away": the member left the room
    Node& away = box(r, "Away", {1, 0.5f}, {-330, -38}, {430, 36});
    arabicLabel(away, "\u063A\u0627\u0626\u0628", 30, theme::kMuted).alignment =
        ui::Alignment::MiddleRight;
    away.setActive(false);
    row.Away = &away;
    // Three stars at x 60, 130 and 200 from the left edge, named Star1 to Star3 but stored from
    // index 0. They start hidden, so a fresh row shows no rank stars.
    for (int i = 0; i < 3; ++i) {
        Node& s = box(r, "Star" + std::to_string(i + 1), {0, 0.5f},
                      {60 + 70.0f * static_cast<float>(i), 0}, {60, 60});
        s.addComponent<ui::Image>(kGold).sprite = art.find("Star");
        s.setActive(false);
        row.Stars[static_cast<std::size_t>(i)] = &s;
    }
    return &row;
}

// Asks before a live race is left; hidden. Its "Leave" button is bound to
// the room controller, "Stay" only hides it.
Node& buildLeaveConfirm(Node& gridPanel, const art::ArtLibrary& art) {
    // The names "LeaveConfirm", "Card" and "Leave" are part of the contract: the main builder
    // looks up "Card/Leave" under this node to attach the listener. The Leave button gets none
    // here because the room controller doesn't exist yet.
    Node& root = area(gridPanel, "LeaveConfirm", {0, 0}, {1, 1});
    root.addComponent<ui::Image>(kShade);
    root.addComponent<ui::Button>(); // the dimmed grid takes no taps meanwhile
    Node& card = box(root, "Card", {0.5f, 0.5f}, {0, 0}, {880, 480});
    roundedImage(card, art, kPanelWhite, "Panel");
    // "Leave the room? The race goes on without you."
    arabicLabel(area(card, "Text", {0, 0.4f}, {1, 1}, {40, 0}, {40, 40}),
                "\u062A\u063A\u0627\u062F\u0631 \u0627\u0644\u063A\u0631\u0641\u0629"
                "\u061F \u064A\u0633\u062A\u0645\u0631 \u0627\u0644\u0633\u0628\u0627"
                "\u0642 \u0645\u0646 \u062F\u0648\u0646\u0643.",
                52, theme::kInk);
    // The Stay listener needs the dialog's own root, and a handle taken here lets it be captured
    // by value instead of by a reference to this function's local.
    Handle<Node> self = root.handle();
    // "Leave", "Stay"
    button(card, "Leave", {0.5f, 0}, {200, 110}, {340, 120}, "\u063A\u0627\u062F\u0631", art, {},
           Colour{0.98f, 0.80f, 0.80f, 1}, theme::kInk, 54);
    button(
        card, "Stay", {0.5f, 0}, {-200, 110}, {340, 120}, "\u0627\u0628\u0642", art,
        [self] {
            if (Node* n = self.get())
                n->setActive(false);
        },
        theme::kAccent, kPanelWhite, 54);
    root.setActive(false);
    return root;
}

// A card over the grid, hidden; `title` is logical Arabic.
Node& sidePanel(Node& parent, const char* name, const std::string& title,
                const art::ArtLibrary& art) {
    // Shared frame of the score and chat panels. It is returned hidden, and the caller fills in
    // the content below the title. The title's strip has to be kept free by a top inset in that
    // content, 150 for the scores and 140 for the chat.
    Node& p = box(parent, name, {0.5f, 1}, {0, -720}, {900, 1080});
    roundedImage(p, art, kPanelWhite, "Panel");
    arabicLabel(box(p, "Title", {0.5f, 1}, {0, -70}, {700, 90}), title, 60, theme::kInk);
    p.setActive(false);
    return p;
}

// The pieces of the loser panel that the winner controller needs. The animation component gets the
// same nodes directly from the builder, so both work on one set of objects.
struct LoserPanel {
    Node* root = nullptr;
    ui::Text* name = nullptr;
    Node* message1 = nullptr;
    Node* message2 = nullptr;
    Node* replay = nullptr;
};

LoserPanel buildLoserPanel(Node& parent, const art::ArtLibrary& art) {
    LoserPanel l;
    Node& root = area(parent, "LoserPanel", {0, 0}, {1, 1});
    // Switched off before any part is added, so the animation component that comes last never sits
    // on a visible panel while its fields are still empty.
    root.setActive(false);
    root.addComponent<ui::Image>(kShade);
    l.root = &root;
    Node& wheel = box(root, "ColorWheel", {0.5f, 0.5f}, {0, 448}, {1400, 1400});
    // Each ray is a bar running through the centre, so twelve of them at 15 degree steps (0 to
    // 165) give 24 spokes and fill the whole circle. An even count also keeps the two opacities
    // alternating where the last bar meets the first one's other end.
    for (int i = 0; i < 12; ++i) {
        Node& ray = box(wheel, "Ray" + std::to_string(i), {0.5f, 0.5f}, {0, 0}, {90, 1400});
        ray.rect().localRotation = static_cast<float>(i) * 15.0f;
        ray.addComponent<ui::Image>(Colour{0.7f, 0.8f, 1.0f, i % 2 ? 0.08f : 0.14f});
    }
    Node& title = box(root, "LevelSucess", {0.5f, 0.5f}, anim::kSuccessRest, {900, 260});
    // Starts at zero size, so the title stays invisible at its resting place until something
    // scales it up. The winner heading further down starts in the same way, while the name, the
    // two messages and the replay button start switched off instead.
    title.rect().localScale = {0, 0};
    // "Next time!"
    arabicLabel(area(title, "Text", {0, 0}, {1, 0.7f}),
                "\u0641\u064A \u0627\u0644\u0645\u0631\u0629 \u0627\u0644\u0642\u0627\u062F\u0645"
                "\u0629!",
                110, kPanelWhite);
    Node& back = box(root, "BackPanel", {0.5f, 0.5f}, anim::kBackPanelDown, {860, 680});
    roundedImage(back, art, kPanelWhite, "Panel");
    Node& texta = box(back, "Texta", {0.5f, 1}, {0, -110}, {760, 90});
    // "The winner"
    arabicLabel(texta, "\u0627\u0644\u0641\u0627\u0626\u0632", 54, theme::kMuted);
    texta.rect().localScale = {0, 0};
    Node& crown = box(back, "Crown", {0.5f, 1}, {0, -230}, {150, 150});
    crown.addComponent<ui::Image>(kGold).sprite = art.find("Crown");
    Node& name = box(back, "NameWiner", {0.5f, 1}, {0, -360}, {760, 90});
    l.name = &plain(name, "", 64, theme::kInk);
    name.setActive(false);
    Node& m1 = box(back, "Message1", {0.5f, 0}, {0, 170}, {760, 80});
    // "finished the grid first"
    arabicLabel(m1,
                "\u0623\u0646\u0647\u0649 \u0627\u0644\u0634\u0628\u0643\u0629 \u0623\u0648"
                "\u0644\u064B\u0627",
                50, theme::kMuted);
    m1.setActive(false);
    l.message1 = &m1;
    Node& m2 = box(back, "Message2", {0.5f, 0}, {0, 230}, {760, 80});
    // "A new game has started"
    arabicLabel(m2,
                "\u0628\u062F\u0623\u062A \u0644\u0639\u0628\u0629 \u062C\u062F\u064A\u062F"
                "\u0629",
                50, theme::kAccent);
    m2.setActive(false);
    l.message2 = &m2;
    // "Play again"
    auto& replay = button(back, "Replay", {0.5f, 0}, {0, 100}, {520, 140},
                          "\u0627\u0644\u0639\u0628 \u0645\u062C\u062F\u062F\u064B\u0627", art, {},
                          theme::kAccent, kPanelWhite, 64);
    replay.node().setActive(false);
    l.replay = &replay.node();
    // The animation is given its nodes only after all of them exist. It and the winner controller
    // share the name, message and replay nodes, so a change to when one of them shows has to take
    // both into account.
    auto& t = root.addComponent<anim::Tween_Losser>();
    t.colorWheel = &wheel;
    t.levelSucess = &title;
    t.backPanel = &back;
    t.Texta = &texta;
    t.Name_Winer = &name;
    t.Message1 = &m1;
    t.Message2 = &m2;
    t.Replay_Button = l.replay;
    return l;
}

constexpr Colour kOwnBubble{0.84f, 0.95f, 0.92f, 1};
constexpr Colour kOtherBubble{0.93f, 0.94f, 0.97f, 1};
constexpr Colour kBadge{0.86f, 0.16f, 0.20f, 1};

// One bubble row: the card on the right for the player's own messages, on the
// left for the others'.
online::Chat_Controller* makeBubble(Node& parent, const art::ArtLibrary& art, bool own) {
    Node& row = parent.addChild(own ? "MyBubble" : "OtherBubble");
    // The pivot is on the bottom edge, so when the row's height changes it is the top edge that
    // moves relative to the pivot.
    row.rect().pivot = {0.5f, 0};
    row.rect().sizeDelta = {820, 160};
    // Both kinds of card take 82 percent of the row, about 672 of 820 units, and leave the free 18
    // percent on the opposite side.
    Node& card =
        own ? area(row, "Card", {0.18f, 0}, {1, 1}) : area(row, "Card", {0, 0}, {0.82f, 1});
    roundedImage(card, art, own ? kOwnBubble : kOtherBubble, "Cell");
    auto& bubble = row.addComponent<online::Chat_Controller>();
    // Both anchors lie on the card's top edge, so the insets alone give the height: the strip
    // reaches from 10 to 62 below the edge and is 52 high. The message below keeps 70 free at the
    // top to clear it.
    Node& sender = area(card, "Sender", {0, 1}, {1, 1}, {24, -62}, {24, 10});
    bubble.Sender_Text = &plain(sender, "", 34, own ? theme::kAccent : theme::kMuted,
                                own ? ui::Alignment::MiddleRight : ui::Alignment::MiddleLeft);
    Node& message = area(card, "Message", {0, 0}, {1, 1}, {24, 20}, {24, 70});
    auto& text = label(message, "", 44, theme::kInk);
    // Wrapping with a fixed font size means that a long message needs more height, not smaller
    // letters. The figures given to the bubble below describe this text, so they need another look
    // when the font size, the card width or the margins change. At the starting height of 160 the
    // margins take 90, which leaves 70, room for one line of 54.
    text.wrap = true;
    text.bestFit = false;
    bubble.Message_Text = &text;
    bubble.charactersPerLine = 26;
    bubble.lineHeight = 54;
    bubble.fixedHeight = 100;
    return &bubble;
}

// The chat's on-screen keyboard, under the panel: an Arabic and a Latin
// layer with digits, punctuation, space and delete, typing into `field` the
// way the system's text input does.
void buildChatKeyboard(Node& panel, ui::InputField& field, const art::ArtLibrary& art) {
    // Anchored to the panel's bottom edge with a negative lower inset, so it hangs outside the
    // panel from 10 to 470 below it. As a child of the panel it is shown and hidden with it. The
    // 460 units hold five rows of keys: 5 * 80 plus 6 gaps of 8 is 448.
    Node& keyboard = area(panel, "Keyboard", {0, 0}, {1, 0}, {0, -470}, {0, 10});
    roundedImage(keyboard, art, Colour{0.86f, 0.88f, 0.92f, 1}, "Panel");
    Handle<ui::InputField> fh = field.handleAs<ui::InputField>();
    // Makes one listener per key. The key's text is copied into the listener because the layer
    // table is a local that is gone once this function returns.
    auto type = [fh](std::string key) {
        return [fh, key] {
            if (ui::InputField* f = fh.get())
                f->onTextInput(key);
        };
    };
    // Delete drops the last character. The empty check has to come first, because the length is
    // unsigned and subtracting one from zero would wrap round to a huge count.
    auto erase = [fh] {
        ui::InputField* f = fh.get();
        if (!f || f->text().empty())
            return;
        // Works in characters and not in bytes: an Arabic letter takes two bytes in UTF-8, and
        // cutting one byte would leave a broken sequence in the field.
        const std::size_t n = utf8::length(f->text());
        f->setText(utf8::substr(f->text(), 0, n - 1));
    };
    // Rows go from top to bottom. Keys within a row are listed from the layer's starting side, so
    // in a right-to-left layer the first key sits at the right edge.
    struct Layer {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        bool rightToLeft;
    };
    // The layout code relies on this table's shape. Exactly two layers are expected by the switch
    // key, and each needs a fifth row, since space, delete and the switch go at its end. The
    // longest rows have 11 keys, which take 11 * 80 + 8 = 888 of the 900 units.
    const std::vector<Layer> layers = {
        {"Arabic",
         {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
          {"ض", "ص", "ث", "ق", "ف", "غ", "ع", "ه", "خ", "ح", "ج"},
          {"ش", "س", "ي", "ب", "ل", "ا", "ت", "ن", "م", "ك", "ط"},
          {"ذ", "ئ", "ء", "ؤ", "ر", "ى", "ة", "و", "ز", "ظ", "د"},
          {"أ", "إ", "آ", "،", "؟", "!", "."}},
         true},
        {"Latin",
         {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
          {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
          {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
          {"z", "x", "c", "v", "b", "n", "m", ","},
          {"?", "!", ".", "'"}},
         false},
    };
    const float gap = 8, keyW = 72, keyH = 80, width = 900;
    std::vector<Node*> layerNodes;
    for (const Layer& l : layers) {
        Node& layer = area(keyboard, l.name, {0, 0}, {1, 1});
        layerNodes.push_back(&layer);
        for (std::size_t r = 0; r < l.rows.size(); ++r) {
            // Centre of the row measured down from the top edge: row 0 is at -48, row 1 at -136
            // and row 4 at -400.
            const float y = -gap - keyH * 0.5f - static_cast<float>(r) * (keyH + gap);
            const auto& row = l.rows[r];
            for (std::size_t k = 0; k < row.size(); ++k) {
                // Centre of the key measured from the starting side: 44 for the first, 124 for the
                // second. In the right-to-left layer the same distance is negated and taken from
                // the right edge.
                const float x = static_cast<float>(k) * (keyW + gap) + gap + keyW * 0.5f;
                auto& key = button(layer, "Key_" + row[k], {l.rightToLeft ? 1.0f : 0.0f, 1},
                                   {l.rightToLeft ? -x : x, y}, {keyW, keyH}, row[k], art,
                                   type(row[k]), kPanelWhite, theme::kInk, 40);
                (void)key;
            }
        }
        // The last row's end: space, delete and the other layer.
        const float y = -gap - keyH * 0.5f - 4 * (keyH + gap);
        // The space bar takes what the fifth row leaves over. In the Arabic layer seven keys end
        // at 568, so the space is 900 - 568 - 160 - 8 - 60 = 104 wide; in the Latin layer four
        // keys end at 328 and it gets 344. The 60 is the extra width of the switch key. Each key
        // added to that row costs the space bar 80, so an eighth Arabic key would leave just 24.
        const float start = static_cast<float>(l.rows[4].size()) * (keyW + gap) + gap;
        const float spaceW = width - start - 2 * (keyW + gap) - gap - 60;
        const float side = l.rightToLeft ? -1.0f : 1.0f;
        const float anchor = l.rightToLeft ? 1.0f : 0.0f;
        button(layer, "Space", {anchor, 1}, {side * (start + spaceW * 0.5f), y}, {spaceW, keyH}, "",
               art, type(" "), kPanelWhite, theme::kInk, 40);
        button(layer, "Delete", {anchor, 1}, {side * (start + spaceW + gap + keyW * 0.5f), y},
               {keyW, keyH}, "\u232B", art, erase, Colour{0.98f, 0.86f, 0.84f, 1}, theme::kInk, 40);
        // The caption names the layer it leads to. Its listener is attached after the loop,
        // because it needs the nodes of both layers.
        button(layer, "Layer", {anchor, 1},
               {side * (start + spaceW + 2 * gap + keyW * 1.5f + 30), y}, {keyW + 60, keyH},
               l.rightToLeft ? "ABC" : "\u0639\u0631\u0628\u064A", art, {}, theme::kAccent,
               kPanelWhite, 34);
    }
    // The Arabic layer is the one shown first.
    layerNodes[1]->setActive(false);
    for (std::size_t i = 0; i < layerNodes.size(); ++i) {
        Node* from = layerNodes[i];
        // With two layers, 1 - i is the other one; a third layer would make this index run out of
        // range.
        Node* to = layerNodes[1 - i];
        Handle<Node> fromH = from->handle(), toH = to->handle();
        if (auto* b = from->child("Layer")->getComponent<ui::Button>())
            b->onClick.addSceneListener([fromH, toH] {
                Node* a = fromH.get();
                Node* z = toH.get();
                // Both layers must still exist before either is touched, so the switch can't leave
                // the keyboard with no layer showing.
                if (a && z) {
                    a->setActive(false);
                    z->setActive(true);
                }
            });
    }
}

// What the main builder needs from the chat panel to connect the chat manager, the scroller and
// the input line.
struct ChatParts {
    Node* view = nullptr;
    Node* content = nullptr;
    online::Scroll_Mouver* scroller = nullptr;
    online::Creat_Chat* input = nullptr;
};

// The panel's scrolled bubbles and its input line.
ChatParts buildChatPanel(Node& panel, const art::ArtLibrary& art) {
    ChatParts c;
    // The insets keep 190 free at the bottom for the input line and 140 at the top for the title.
    // The view is 900 - 60 = 840 wide, enough for the 820 wide bubble rows.
    Node& view = area(panel, "View", {0, 0}, {1, 1}, {30, 190}, {30, 140});
    view.rect().pivot = {0.5f, 0};
    auto [scrollPtr, contentPtr] = scrollColumn(view, 820, 16, 10);
    ui::ScrollRect& scroll = *scrollPtr;
    Node& content = *contentPtr;
    auto& scroller = view.addComponent<online::Scroll_Mouver>();
    scroller.scrollRect = &scroll;
    scroller.contentPanel = &content;
    c.view = &view;
    c.content = &content;
    c.scroller = &scroller;

    // Runs from 30 to 190 above the panel's bottom edge, ending exactly where the message view
    // begins.
    Node& line = area(panel, "Input", {0, 0}, {1, 0}, {30, 30}, {30, -190});
    Node& logo = box(line, "Logo", {1, 0.5f}, {-60, 0}, {110, 110});
    auto& logoImage = logo.addComponent<ui::Image>(Colour{0.80f, 0.84f, 0.90f, 1});
    logoImage.sprite = art.find("Cell");
    Node& field = area(line, "Field", {0, 0}, {1, 1}, {170, 15}, {130, 15});
    roundedImage(field, art, kPanelWhite, "Cell");
    auto& input = field.addComponent<ui::InputField>();
    input.characterLimit = 1000;
    Node& fieldText = area(field, "Text", {0, 0}, {1, 1}, {24, 0}, {24, 0});
    auto& typed = plain(fieldText, "", 42, theme::kInk, ui::Alignment::MiddleLeft);
    input.setTextComponent(&typed);
    // A second text over the same area as the typed one, hidden at first. The input field only
    // knows the typed text; the chat input component receives both.
    Node& arabic = area(field, "Arabic", {0, 0}, {1, 1}, {24, 0}, {24, 0});
    auto& shaped = plain(arabic, "", 42, theme::kInk, ui::Alignment::MiddleRight);
    arabic.setActive(false);
    Node& hint = area(field, "Placeholder", {0, 0}, {1, 1}, {24, 0}, {24, 0});
    // "Write a message..."
    arabicLabel(hint, "\u0627\u0643\u062A\u0628 \u0631\u0633\u0627\u0644\u0629...", 40,
                theme::kMuted);
    input.setPlaceholder(&hint);
    Node& counter = box(line, "Counter", {1, 1}, {-230, 26}, {160, 40});
    auto& count = plain(counter, "", 28, theme::kMuted, ui::Alignment::MiddleRight);
    counter.setActive(false);
    // "Send"
    auto& send = button(line, "Send", {0, 0.5f}, {75, 0}, {150, 130}, "\u0623\u0631\u0633\u0644",
                        art, {}, theme::kAccent, kPanelWhite, 44);

    buildChatKeyboard(panel, input, art);

    auto& chatInput = line.addComponent<online::Creat_Chat>();
    chatInput.inputField = &input;
    chatInput.Franch_Text = &typed;
    chatInput.Arabe_Text = &shaped;
    chatInput.button = &send;
    chatInput.Logo = &logoImage;
    chatInput.Counter = &count;
    Handle<online::Creat_Chat> h = chatInput.handleAs<online::Creat_Chat>();
    // Each change of the field is passed on to the chat input component, whether it comes from the
    // system's text input or from a key of the on-screen keyboard that changes the text.
    input.onValueChanged.addSceneListener([h](const std::string& t) {
        if (online::Creat_Chat* c = h.get())
            c->Text_Changed(t);
    });
    send.onClick.addSceneListener(call<online::Creat_Chat>(chatInput, &online::Creat_Chat::Send));
    // Enter sends, and the field stays ready for the next message (an empty
    // line sends nothing and keeps the field too).
    Handle<ui::InputField> entry = input.handleAs<ui::InputField>();
    input.onEndEdit.addSceneListener([h, entry](const std::string&) {
        online::Creat_Chat* c = h.get();
        if (c && c->sendable())
            c->Send();
        // Focus is taken back only while the field is visible, so an edit that ends because the
        // panel was closed doesn't leave a hidden field collecting keys.
        if (ui::InputField* f = entry.get(); f && f->node().activeInHierarchy())
            f->focus();
    });
    c.input = &chatInput;
    return c;
}

} // namespace

// Call once the game scene is built: its root, main menu component, grid panel and grid component
// are used without a check. The win panel, its animation, the rating panel and the opener may be
// null, and then their links are left out. The art library is captured by reference in the
// factories for tiles, rows and bubbles, so it must outlive the scene's online components.
OnlineScreens buildOnlineScreens(GameScene& s, const art::ArtLibrary& art,
                                 const OnlineSetup& setup) {
    OnlineScreens o;
    Node& root = *s.root;
    menus::Demarage& d = *s.demarage;
    Persistent* state = d.persistent;

    // ---- the components' objects
    Node& script = root.addChild("LobbyScript");
    // The component nodes are switched off while still empty. Components are added to them much
    // further down and linked to each other step by step, so they must not run before the last
    // link is set.
    script.setActive(false);
    o.lobbyScript = &script;
    Node& creatorNode = root.addChild("RoomCreator");
    creatorNode.setActive(false);
    Node& roomNode = root.addChild("Room");
    roomNode.setActive(false);
    Node& winnerNode = root.addChild("Winner");
    winnerNode.setActive(false);
    Node& chatNode = root.addChild("ChatManager");
    chatNode.setActive(false);

    // ---- the lobby screen
    Node& lobby = area(root, "Lobby", {0, 0}, {1, 1});
    lobby.addComponent<ui::Image>(theme::kBackground);
    o.lobby = &lobby;
    Node& bar = area(lobby, "TopBar", {0, 1}, {1, 1}, {0, -200}, {0, 0});
    bar.addComponent<ui::Image>(theme::kInk);
    // "Online rooms"
    arabicLabel(box(bar, "Title", {0.5f, 0.5f}, {0, 0}, {700, 120}),
                "\u063A\u0631\u0641 \u0627\u0644\u0644\u0639\u0628", 80, kPanelWhite);
    auto& home = button(bar, "Home", {0, 0.5f}, {100, 0}, {140, 120}, "\u2302", art, {},
                        kPanelWhite, theme::kInk, 70);
    // The way back to the main menu runs the clean-up, which ends there.
    Node& deleterNode = root.addChild("RoomsDeleter");
    // Off until the Home button switches it on, which is what sets the clean-up going.
    deleterNode.setActive(false);
    Handle<Node> deleterHandle = deleterNode.handle();
    home.onClick.addSceneListener([deleterHandle] {
        if (Node* n = deleterHandle.get())
            n->setActive(true);
    });

    Node& form = box(lobby, "Create", {0.5f, 1}, {0, -330}, {1000, 160});
    Node& field = box(form, "RoomName", {0, 0.5f}, {340, 0}, {660, 130});
    roundedImage(field, art, kPanelWhite, "Cell");
    auto& input = field.addComponent<ui::InputField>();
    Node& fieldText = area(field, "Text", {0, 0}, {1, 1}, {30, 0}, {30, 0});
    auto& typed = plain(fieldText, "", 54, theme::kInk, ui::Alignment::MiddleLeft);
    typed.shaping = text::ShapeOptions{true, true};
    input.setTextComponent(&typed);
    Node& hint = area(field, "Placeholder", {0, 0}, {1, 1}, {30, 0}, {30, 0});
    auto& hintText = plain(hint, "Room Name...", 50, theme::kMuted, ui::Alignment::MiddleLeft);
    input.setPlaceholder(&hint);
    // "Create"
    auto& create = button(form, "CreateButton", {1, 0.5f}, {-150, 0}, {290, 130},
                          "\u0623\u0646\u0634\u0626", art, {}, theme::kAccent, kPanelWhite, 60);

    Node& messageNode = box(lobby, "Message", {0.5f, 1}, {0, -450}, {1000, 70});
    o.message = &label(messageNode, "", 44, Colour{0.78f, 0.18f, 0.22f, 1});
    o.message->shaping = text::ShapeOptions{};
    messageNode.setActive(false);

    // The top inset of 500 clears everything above the list: the 200 high bar, the creation form
    // and the message line, which is centred 450 below the top and 70 high.
    Node& view = area(lobby, "View", {0, 0}, {1, 1}, {40, 40}, {40, 500});
    Node& content = *scrollColumn(view, kTileSize.x, kTileSpacing, 10).content;
    o.tiles = &content;
    o.tilesView = &view;
    // Shown while the clean-up runs.
    Node& wait = area(lobby, "WaitPanel", {0, 0}, {1, 1});
    wait.addComponent<ui::Image>(kShade);
    Node& waitCard = box(wait, "Card", {0.5f, 0.5f}, {0, 0}, {760, 300});
    roundedImage(waitCard, art, kPanelWhite, "Panel");
    // "Please wait..."
    arabicLabel(area(waitCard, "Text", {0, 0}, {1, 1}, {40, 40}, {40, 40}),
                "\u0627\u0646\u062A\u0638\u0631 \u0642\u0644\u064A\u0644\u064B\u0627...", 64,
                theme::kInk);
    wait.setActive(false);
    lobby.setActive(false);

    Handle<Node> msg = messageNode.handle();
    // Shows a line of text to the player in the lobby. Copies of it go to the room controller, the
    // room creator and each tile, so it holds a handle and does nothing once the message node is
    // gone. Nothing in it hides the line again.
    auto tell = [msg](const std::string& text) {
        Node* n = msg.get();
        if (!n)
            return;
        if (auto* t = n->getComponent<ui::Text>())
            t->text = text;
        n->setActive(true);
    };

    // ---- the room's screens on the grid screen
    Node& gridPanel = *s.grid.panel;
    // The room menu goes inside the grid's top bar when there is one and otherwise covers the grid
    // panel itself.
    Node* topBar = gridPanel.child("TopBar");
    Node& onlineMenu = area(topBar ? *topBar : gridPanel, "SettingMenuOnline", {0, 0}, {1, 1});
    auto& roomHome = button(onlineMenu, "Home", {0, 0.5f}, {75, 0}, {130, 100}, "\u2302", art, {},
                            kPanelWhite, theme::kInk, 64);
    // "Scores", "Chat"
    // Where the solo menu has its settings and share buttons.
    auto& scoresButton =
        button(onlineMenu, "Scores", {0, 0.5f}, {495, 0}, {130, 100},
               "\u0627\u0644\u062A\u0631\u062A\u064A\u0628", art, {}, kPanelWhite, theme::kInk, 30);
    auto& chatButton =
        button(onlineMenu, "Chat", {0, 0.5f}, {635, 0}, {130, 100},
               "\u062F\u0631\u062F\u0634\u0629", art, {}, kPanelWhite, theme::kInk, 30);
    // Drawn as the bar's own buttons beside them.
    for (ui::Button* b : {&roomHome, &scoresButton, &chatButton})
        if (auto* img = b->node().getComponent<ui::Image>()) {
            img->sliceBorder = 18;
            img->sliceScale = 0.5f;
        }
    scoresButton.onClick.addSceneListener(call(d, &menus::Demarage::View_Hide_Score));
    chatButton.onClick.addSceneListener(call(d, &menus::Demarage::View_Hide_Chat));
    // The new-message badge on the chat button, and the last message beside it.
    Node& badge = box(chatButton.node(), "Signe", {1, 1}, {-12, -12}, {34, 34});
    roundedImage(badge, art, kBadge);
    badge.setActive(false);
    // Below the grid, clear of the top bar's other buttons; a child of the
    // room menu so that it goes with it. (The menu fills the 150-unit top bar.)
    Node& lastLine = box(onlineMenu, "LastMessage", {0.5f, 0}, {0, 330 - (1920 - 150)}, {940, 90});
    // The offset comes to -1440 from the bar's bottom edge. With the bar's 150 above it, that is
    // 1590 down a 1920 high screen, or 330 above its bottom.
    auto& lastMessage = plain(lastLine, "", 40, theme::kAccent, ui::Alignment::MiddleCenter);
    onlineMenu.setActive(false);
    o.onlineMenu = &onlineMenu;

    // "Ranking"
    Node& scorePanel =
        sidePanel(gridPanel, "ScorePanel", "\u0627\u0644\u062A\u0631\u062A\u064A\u0628", art);
    // Side margins of 40 leave the 820 that a score row is wide, and the 150 at the top clears the
    // title.
    Node& rows = area(scorePanel, "Rows", {0, 0}, {1, 1}, {40, 40}, {40, 150});
    auto& rowLayout = rows.addComponent<ui::VerticalLayout>();
    rowLayout.spacing = 14;
    rowLayout.childAlignment = ui::ChildAlignment::UpperCenter;
    o.scorePanel = &scorePanel;
    // "Room chat"
    Node& chatPanel = sidePanel(gridPanel, "ChatPanel",
                                "\u062F\u0631\u062F\u0634\u0629 \u0627\u0644\u063A\u0631\u0641"
                                "\u0629",
                                art);
    o.chatPanel = &chatPanel;
    ChatParts chatParts = buildChatPanel(chatPanel, art);
    LoserPanel loser = buildLoserPanel(gridPanel, art);
    o.loserPanel = loser.root;
    Node& leaveConfirm = buildLeaveConfirm(gridPanel, art);
    o.leaveConfirm = &leaveConfirm;

    // The win panel serves the winner: its name line and a replay control.
    Node* winBack = s.winPanel ? s.winPanel->child("BackPanel") : nullptr;
    // The win panel was built elsewhere, so its parts are found by child name. A part that isn't
    // there stays null, and the code below copes with each being absent.
    Node* winName = winBack ? winBack->child("NameWiner") : nullptr;
    Node* winReset = winBack ? winBack->child("Reset") : nullptr;
    ui::Button* winReplay = nullptr;
    if (winBack) {
        winReplay = &button(*winBack, "Replay", {0.5f, 0}, {0, 110}, {520, 140},
                            "\u0627\u0644\u0639\u0628 \u0645\u062C\u062F\u062F\u064B\u0627", art,
                            {}, theme::kAccent, kPanelWhite, 64);
        // Hidden at first; the win animation and the winner controller are both given this node.
        winReplay->node().setActive(false);
        if (s.winTween)
            s.winTween->Replay_Button = &winReplay->node();
    }

    // ---- the components
    auto& chat = chatNode.addComponent<online::Chat_Manager>();
    o.chat = &chat;
    o.chatInput = chatParts.input;
    o.badge = &badge;
    o.lastMessage = &lastMessage;
    chat.parent = chatParts.content;
    // The two factories differ only in the flag for the player's own messages. They run later,
    // whenever the chat manager needs a bubble.
    chat.My_Container = [&art](Node& parent) { return makeBubble(parent, art, true); };
    chat.Other_Container = [&art](Node& parent) { return makeBubble(parent, art, false); };
    chat.Last_Message = &lastMessage;
    chat.Signe = &badge;
    chat.Chat_Panel = &chatPanel;
    chat.scroll_Mouver = chatParts.scroller;
    chat.persistent = state;
    // The scroller and the input line were built before the manager existed, so they get their
    // link back to it here.
    chatParts.scroller->chat_Manager = &chat;
    chatParts.input->chat_Manager = &chat;
    chatParts.input->services = setup.services;
    chatParts.input->persistent = state;

    // The hub of the online part: the score spawner, the winner controller and the lobby manager
    // each point to it and it points back to them. Those three links back are set further down, as
    // each component is created.
    auto& room = roomNode.addComponent<online::RoomController>();
    o.room = &room;
    room.demarage = &d;
    room.persistent = state;
    room.services = setup.services;
    room.settings = setup.settings;
    room.googleAds = setup.googleAds;
    room.today = d.today;
    room.LoobyPanel = &lobby;
    room.Home_MenuSetting_Online = &roomHome;
    room.Rating_panel = s.ratingPanel;
    room.Score_Panel = &scorePanel;
    room.Chat_Panel = &chatPanel;
    room.SettingMenu_Online = &onlineMenu;
    room.Leave_Confirm = &leaveConfirm;
    room.instintiateCareaux = s.grid.grid;
    room.chat_Manager = &chat;
    room.tellPlayer = tell;

    auto& scores = scorePanel.addComponent<online::Scors_spawner>();
    o.scores = &scores;
    scores.parent = &rows;
    scores.roomController = &room;
    scores.demarage = &d;
    scores.score_Pref = [&art](Node& parent) { return makeScoreRow(parent, art); };
    room.scors_Spawner = &scores;

    auto& winner = winnerNode.addComponent<online::Winer_Controller>();
    o.winner = &winner;
    winner.Winer_Panel = s.winPanel;
    // Without a name line in the win panel this is null, so the winner controller can be left with
    // no text to fill there.
    winner.Text_Winer_Panel = winName ? winName->getComponent<ui::Text>() : nullptr;
    winner.Winer_Reset_Button = winReset;
    winner.Winer_Replay_Button = winReplay ? &winReplay->node() : nullptr;
    winner.Losser_Panel = loser.root;
    winner.Text_Losser_Panel = loser.name;
    winner.Message1_Text = loser.message1;
    winner.Message2_Text = loser.message2;
    winner.Losser_Replay_Button = loser.replay;
    winner.chat_panel = &chatPanel;
    winner.scors_Spawner = &scores;
    winner.roomController = &room;
    winner.services = setup.services;
    winner.persistent = state;
    room.winer_Controller = &winner;

    if (winReset)
        if (auto* b = winReset->getComponent<ui::Button>())
            b->onClick.addSceneListener(
                call<online::Winer_Controller>(winner, &online::Winer_Controller::Resetation));
    // Both replay buttons, on the win and the loser panel, go to the room controller's ad request,
    // while the win panel's reset button goes to the winner controller.
    if (winReplay)
        winReplay->onClick.addSceneListener(
            call<online::RoomController>(room, &online::RoomController::Request_Ads));
    if (auto* b = loser.replay->getComponent<ui::Button>())
        b->onClick.addSceneListener(
            call<online::RoomController>(room, &online::RoomController::Request_Ads));

    auto& manager = script.addComponent<online::LoobyManager>();
    o.lobbyManager = &manager;
    manager.parent = &content;
    manager.view = o.tilesView;
    // The distance from the top of one tile to the next, 330. It has to match the spacing given to
    // the column above, or positions worked out from it would drift further off with each tile.
    manager.tileStride = kTileSize.y + kTileSpacing;
    manager.tileSpacing = kTileSpacing;
    manager.panel = &lobby;
    manager.roomController = &room;
    manager.winer_Controller = &winner;
    manager.chat_Manager = &chat;
    manager.services = setup.services;
    manager.persistent = state;
    // The message function is copied into the factory, as it is a local here, while the art
    // library is only referenced.
    manager.tilePrefab = [&art, tell](Node& parent) { return makeTile(parent, art, tell); };
    room.loobyManager = &manager;

    auto& deleter = deleterNode.addComponent<online::Rooms_Inactive_Deleter>();
    o.deleter = &deleter;
    o.waitPanel = &wait;
    deleter.loobyManager = &manager;
    deleter.demarage = &d;
    deleter.Wait_Panel = &wait;
    deleter.services = setup.services;
    deleter.persistent = state;

    auto& creator = creatorNode.addComponent<online::Distributeur_Controller>();
    o.creator = &creator;
    creator.roomController = &room;
    creator.winer_Controller = &winner;
    creator.chat_Manager = &chat;
    creator.services = setup.services;
    creator.persistent = state;
    creator.tellPlayer = tell;

    // Sits on the creation form itself and not on a separate node, so it is active only while the
    // lobby is shown.
    auto& looby = form.addComponent<online::Looby>();
    o.form = &looby;
    looby.RoomName = &input;
    looby.Placeholder = &hintText;
    looby.button = &create;
    looby.demarage = &d;
    looby.loobyManager = &manager;
    looby.distributeur_Controller = &creator;
    looby.persistent = state;
    create.onClick.addSceneListener(call<online::Looby>(looby, &online::Looby::CreatRoom));

    // The rating panel's buttons put the room's home button back on leaving.
    if (s.ratingPanel)
        if (auto* rating = s.ratingPanel->getComponent<social::Rating_Manager>()) {
            rating->Home_settingMenu_Online = &roomHome;
            // The rating panel gets the room through the RoomLink type only, so it doesn't depend
            // on the room controller's full class.
            rating->roomController = room.handleAs<social::RoomLink>();
        }

    // The room send of the grid's saves.
    Handle<online::RoomController> rh = room.handleAs<online::RoomController>();
    // The grid's component calls this function without knowing about rooms. If the room controller
    // is gone, the call does nothing.
    s.grid.demarage->Send_ChabakaInfo = [rh] {
        if (online::RoomController* r = rh.get())
            r->Send_ChabakaInfo();
    };
    // The path must match the names used when the dialog was built; the node found is used without
    // a check, so renaming either part means changing it here too.
    if (auto* leave = leaveConfirm.find("Card/Leave")->getComponent<ui::Button>())
        leave->onClick.addSceneListener([rh] {
            if (online::RoomController* r = rh.get())
                r->Quit_Room();
        });

    // Last step: the main menu component learns the lobby, room and winner nodes, still switched
    // off, along with the panels it shows and hides. By now every component on those nodes has its
    // links, so they are ready to be switched on.
    d.loobyManager_scripte = &script;
    d.roomControllerObject = &roomNode;
    d.winerControllerObject = &winnerNode;
    d.score_Panel = &scorePanel;
    d.Chat_Panel = &chatPanel;
    d.Signe = &badge;
    d.Last_Chat = &lastMessage;
    d.SettingMenu_Online = &onlineMenu;
    if (s.opener)
        s.opener->Setting_Online = &onlineMenu;
    return o;
}

} // namespace chabaka::app
