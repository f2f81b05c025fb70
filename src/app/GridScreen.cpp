#include "app/GridScreen.h"

#include "app/Keyboard.h"

#include "app/MenuWidgets.h"
#include "app/Theme.h"
#include "content/Pictures.h"
#include "content/SampleContent.h"
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/AideManager.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "grid/PanZoom.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Wiring.h"
#include "platform/net/WebClient.h"
#include "platform/render/SdlPresenter.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

namespace chabaka::app {
namespace {

// The designed grid area: one cell, as the builder sizes the grid from it.
constexpr float kCell = 160;
// The layout's padding is half of this on each side, so a grid of n columns is exactly n * 164
// wide; `openGrid` counts on that when it fits the zoom.
constexpr float kSpacing = 4;
constexpr float kTopBar = 150;
constexpr float kKeyboardHeight = 640;
constexpr float kStripHeight = 120;
// 640 + 120 + 20 = 780. The strip starts 10 above the keys and ends at 770, which leaves 10 more
// before whatever stands over it.
constexpr float kViewBottom = kKeyboardHeight + kStripHeight + 20;
constexpr float kPromptHeight = 120;
// The selected clue in full, over the entry strip.
constexpr float kClueLineHeight = 130;

// The grid view reaches down to the keyboard while an entry is open, else to
// the bottom; when an entry opens, the grid moves up so that the selected
// answer stays above the keyboard.
struct ViewFit : Behaviour {
    Node* keyboard = nullptr;
    Node* strip = nullptr;
    std::vector<Node*> bottomLines; // lines over the bottom edge while no entry is open
    grid::InstintiateCareaux* grid = nullptr;
    bool wasOpen = false;
    const grid::CareauxReponcesManager* shownFirst = nullptr; // the answer last kept in view
    void checkWiring() const override {
        requireWired(*this, "ViewFit", {{"keyboard", keyboard}, {"strip", strip}, {"grid", grid}});
    }
    void LateUpdate() override {
        const bool entry = (keyboard && keyboard->activeSelf()) || (strip && strip->activeSelf());
        float bottom = entry ? kViewBottom + kClueLineHeight : 20;
        if (!entry)
            for (const Node* line : bottomLines)
                if (line && line->activeSelf())
                    bottom = 20 + kPromptHeight + 10;
        node().rect().setRegion({0, 0}, {1, 1}, {20, bottom}, {20, kTopBar + 10});
        // On opening, and on every move to another clue (Tab, the arrows, a
        // touch) while the keyboard stays up.
        const grid::CareauxReponcesManager* first = grid && !grid->ReponcesSelectedToWrite.empty()
                                                        ? grid->ReponcesSelectedToWrite.front()
                                                        : nullptr;
        if (entry && (!wasOpen || first != shownFirst))
            keepSelectionInView();
        wasOpen = entry;
        shownFirst = entry ? first : nullptr;
    }
    void keepSelectionInView() {
        if (!grid || grid->ReponcesSelectedToWrite.empty() || !grid->gridArea)
            return;
        float lowest = 1e9f, highest = -1e9f;
        for (grid::CareauxReponcesManager* r : grid->ReponcesSelectedToWrite) {
            lowest = std::min(lowest, r->node().worldRect().min.y);
            highest = std::max(highest, r->node().worldRect().max.y);
        }
        const float floor = kViewBottom + kClueLineHeight + 10;
        const float top = engine().canvasSize().y - kTopBar - 10;
        float shift = 0;
        if (highest - lowest > top - floor)
            shift = top - highest; // taller than the view: its beginning shows
        else if (lowest < floor)
            shift = floor - lowest;
        else if (highest > top)
            shift = top - highest;
        grid->gridArea->rect().anchoredPosition.y += shift;
    }
};

// While a hint is armed the player is told to touch a clue: the advert's
// prompt, then, once the ads object closed it, a line of the same words. The
// prompt goes when the hint is used or disarmed and when the grid is left;
// both sit above the keyboard when it is up, so that no key is covered.
struct HintPrompt : Behaviour {
    Node* prompt = nullptr;
    Node* line = nullptr;
    Node* reportLine = nullptr; // report mode is on until a clue is touched
    Node* keyboard = nullptr;
    grid::InstintiateCareaux* grid = nullptr;
    bool wasArmed = false;
    void checkWiring() const override {
        requireWired(*this, "HintPrompt",
                     {{"prompt", prompt},
                      {"line", line},
                      {"reportLine", reportLine},
                      {"keyboard", keyboard},
                      {"grid", grid}});
    }
    void LateUpdate() override {
        const bool armed = PlayState::PlayerWhantHelp();
        if (wasArmed && !armed && prompt)
            prompt->setActive(false);
        wasArmed = armed;
        const bool promptShown = prompt && prompt->activeSelf();
        if (line)
            line->setActive(armed && !promptShown && grid && grid->playable());
        if (reportLine)
            reportLine->setActive(PlayState::PlayerWhantSendError() && !armed && grid &&
                                  grid->playable());
        const float bottom = keyboard && keyboard->activeSelf() ? kKeyboardHeight + 10 : 20;
        for (Node* n : {prompt, line, reportLine})
            if (n)
                n->rect().setRegion({0, 0}, {1, 0}, {60, bottom}, {60, -(bottom + kPromptHeight)});
    }
    void OnDisable() override {
        if (prompt)
            prompt->setActive(false);
        if (line)
            line->setActive(false);
        if (reportLine)
            reportLine->setActive(false);
    }
};

// A physical keyboard types as the on-screen one does, through the grid's
// entry operations: the letters the layout has, Backspace erases, Enter
// confirms the answer, and Tab or the arrows move to the next clue
// (Shift+Tab, Right and Up to the one before: the grid reads right to left).
struct PhysicalKeys : Behaviour {
    std::set<std::string> letters; // the layout's keys: only these type
    grid::DemarageGrid* share = nullptr;
    Node* view = nullptr; // the grid's view: a panel over it takes the keys instead
    void checkWiring() const override {
        requireWired(*this, "PhysicalKeys", {{"share", share}, {"view", view}});
    }

    bool uncovered() {
        if (!view)
            return true;
        const ui::Hit hit = ui::hitTest(engine(), view->worldCenter());
        return hit.node && (hit.node == view || hit.node->isDescendantOf(*view));
    }
    bool typing() const { return share->entryOpen(); }
    bool wantsFreeText() const override { return typing(); }
    bool onFreeText(std::string_view text) override {
        if (!typing())
            return false;
        bool used = false;
        for (char32_t cp : utf8::decode(text)) {
            // A Latin layout's keys type what they would on the Arabic one.
            const std::string arabic = arabicOfLatinKey(cp);
            for (char32_t cp2 : arabic.empty() ? std::u32string(1, cp) : utf8::decode(arabic)) {
                const std::string letter = utf8::encode(cp2);
                if (!letters.contains(letter))
                    continue;
                share->typeLetter(letter);
                used = true;
            }
        }
        return used;
    }
    bool onFreeKey(const KeyEvent& e) override {
        grid::InstintiateCareaux* grid = share->instintiateCareaux;
        if (!e.down || !grid || !grid->playable())
            return false;
        if (!typing() && !uncovered())
            return false;
        switch (e.key) {
        case Key::Backspace:
            if (!typing())
                return false;
            share->DeleteOneCharacter();
            return true;
        case Key::Enter:
            if (!typing())
                return false;
            share->confirmEntry();
            return true;
        case Key::Tab:
            return share->moveToClue(e.shift ? -1 : 1);
        case Key::Left:
        case Key::Down:
            return share->moveToClue(1);
        case Key::Right:
        case Key::Up:
            return share->moveToClue(-1);
        default:
            return false;
        }
    }
};

// Wrong letters shake, red on a red cell, for a moment before they go. The
// letter shown is a copy over the cell: the cell itself is already empty.
struct WrongFlash : Behaviour {
    static constexpr double kSeconds = 0.6;
    static constexpr Colour kInk{0.80f, 0.12f, 0.18f, 1};
    static constexpr Colour kCell{1.0f, 0.84f, 0.84f, 1};
    grid::InstintiateCareaux* grid = nullptr;
    grid::DemarageGrid* share = nullptr;
    struct Flash {
        Handle<grid::CareauxReponcesManager> cell;
        Handle<Node> copy;
    };
    std::vector<Flash> flashes;
    double left = 0;
    void checkWiring() const override {
        requireWired(*this, "WrongFlash", {{"grid", grid}, {"share", share}});
    }

    void show(const std::vector<std::pair<grid::CareauxReponcesManager*, std::string>>& wrong) {
        // A second wrong answer may come while the first still shakes. Its copies are removed and
        // its cells recoloured before the new ones are marked.
        clear();
        for (const auto& [r, letter] : wrong) {
            if (!r || !r->text)
                continue;
            const Node& source = r->text->node();
            Node& copy = r->node().addChild("WrongLetter");
            // Same place, size and type settings as the cell's own text, so the wrong letter seems
            // to stay where it was typed.
            copy.rect() = source.rect();
            auto& t = copy.addComponent<ui::Text>(letter, r->text->fontSize);
            t.fontFamilies = r->text->fontFamilies;
            t.alignment = r->text->alignment;
            t.shaping = r->text->shaping;
            t.colour = kInk;
            r->setBackground(kCell);
            flashes.push_back({r->handleAs<grid::CareauxReponcesManager>(), copy.handle()});
        }
        // With no usable cell the timer stays at 0 and `Update` has nothing to do.
        left = flashes.empty() ? 0 : kSeconds;
    }
    void Update() override {
        if (left <= 0)
            return;
        left -= engine().deltaTime();
        if (left <= 0) {
            clear();
            return;
        }
        // A swing of up to 10 units that dies away evenly. At the start it is 10 * sin(30) * 1,
        // about -9.9; halfway, with 0.3 seconds left, 10 * sin(15) * 0.5, about 3.3. In 0.6
        // seconds the angle runs through 30 radians, nearly five swings.
        const float shake = static_cast<float>(10 * std::sin(left * 50) * (left / kSeconds));
        // The offset is added to the place of the cell's own text on each frame, not to the copy's
        // last place, so the copy cannot drift.
        for (const Flash& f : flashes)
            if (Node* n = f.copy.get())
                if (grid::CareauxReponcesManager* r = f.cell.get(); r && r->text)
                    n->rect().anchoredPosition =
                        r->text->node().rect().anchoredPosition + Vec2{shake, 0};
    }
    // Also ends a flash early, when a new one starts or the panel is hidden. The copy is destroyed
    // even if its cell is already gone.
    void clear() {
        for (const Flash& f : flashes) {
            if (Node* n = f.copy.get())
                n->destroy();
            grid::CareauxReponcesManager* r = f.cell.get();
            if (!r || !share || !grid)
                continue;
            // Back to what the cell shows now: selected again, or at rest.
            const auto& selected = grid->ReponcesSelectedToWrite;
            // The selection list alone is not enough: a cell gets the selected colour back only
            // while the keyboard is still up.
            const bool chosen = share->keyboardShowing() &&
                                std::find(selected.begin(), selected.end(), r) != selected.end();
            r->setBackground(chosen ? share->CurrentSelecterColor : share->CurrentCellColor);
        }
        flashes.clear();
        left = 0;
    }
    void OnDisable() override { clear(); }
};

// "Level - grid" as the player counts them: levels from 1, the grid as its
// stage in the list (the list starts at grid 1).
std::string gridTitle(int level, int grid) {
    const Persistent* p = Persistent::instance();
    const int shown = p ? shownGridNumber(p->chabakaData, level, grid) : std::max(grid, 1);
    return std::to_string(level + 1) + " - " + std::to_string(shown);
}

// The title follows the grid on show, whichever way it was opened.
struct GridTitle : Behaviour {
    ui::Text* text = nullptr;
    void checkWiring() const override { requireWired(*this, "GridTitle", "text", text); }
    void Update() override {
        if (!text)
            return;
        const std::string want = gridTitle(PlayState::LevelNumber(), PlayState::ChabakaNumber());
        if (text->text != want)
            text->text = want;
    }
};

// The clue being answered, whole, over the entry strip: in a cell it may be
// small or cut; here it reads in full.
struct ClueLine : Behaviour {
    Node* keyboard = nullptr;
    Node* line = nullptr;
    ui::Text* text = nullptr;
    grid::InstintiateCareaux* grid = nullptr;
    void checkWiring() const override {
        requireWired(*this, "ClueLine",
                     {{"keyboard", keyboard}, {"line", line}, {"text", text}, {"grid", grid}});
    }
    void LateUpdate() override {
        const grid::CareauxQuestionsManager* q =
            grid && !grid->QuestionSelectioné.empty() && keyboard && keyboard->activeSelf()
                ? grid->QuestionSelectioné.front()
                : nullptr;
        const bool show = q && !q->Question_Her.empty();
        if (line && line->activeSelf() != show)
            line->setActive(show);
        if (show && text && text->text != q->Question_Her) {
            text->text = q->Question_Her;
            text->shaping = text::ShapeOptions{q->tashkeel, q->hinduNumbers};
        }
    }
};

// Owns what the screen's nodes use for their whole life.
struct GridScreenHolder : Component {
    std::unique_ptr<CellTemplates> templates;
    std::unique_ptr<grid::GridAudio> audio;
};

using menu::area;

ui::Text& label(Node& node, std::string value, float size, Colour colour = theme::kInk) {
    auto& t = node.addComponent<ui::Text>(std::move(value), size);
    t.colour = colour;
    return t;
}

// Both anchors are the same point, so `size` is the button's real size and `pos` the offset of its
// pivot from that point. The caption is 45% of the height, at most 44: a button 100 high would get
// 45 and is held to 44.
ui::Button& button(Node& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                   std::string caption, const art::ArtLibrary& art, std::function<void()> fn,
                   Colour fill = {1, 1, 1, 1}) {
    Node& n = parent.addChild(std::move(name));
    n.rect().setAnchors(anchor, anchor);
    n.rect().anchoredPosition = pos;
    n.rect().sizeDelta = size;
    auto& img = n.addComponent<ui::Image>(fill);
    img.sprite = art.find("Cell");
    img.sliceBorder = 18;
    img.sliceScale = 0.5f;
    Node& captionNode = area(n, "Label", {0, 0}, {1, 1});
    label(captionNode, std::move(caption), std::min(size.y * 0.45f, 44.0f));
    auto& b = n.addComponent<ui::Button>();
    b.setTargetGraphic(&img);
    b.onClick.addSceneListener(std::move(fn));
    return b;
}

} // namespace

GridScreen buildGridScreen(Node& parent, const GridScreenSetup& setup) {
    const art::ArtLibrary& art = *setup.art;
    GridScreen s;
    Node& root = area(parent, "GridScreen", {0, 0}, {1, 1});
    s.root = &root;
    auto& holder = root.addComponent<GridScreenHolder>();
    holder.templates = std::make_unique<CellTemplates>(art);
    s.templates = holder.templates.get();
    grid::GridAudio* audio = setup.audio;
    if (!audio) {
        holder.audio = std::make_unique<grid::GridAudio>();
        audio = holder.audio.get();
    }
    auto& d = root.addComponent<grid::DemarageGrid>();
    s.demarage = &d;
    d.audio = audio;
    d.persistent = setup.persistent;

    Node& panel = area(root, "Grid", {0, 0}, {1, 1});
    s.panel = &panel;
    panel.setActive(false); // set up its parts first; Awake measures the grid area
    panel.addComponent<ui::Image>(theme::kBackground);
    auto& g = panel.addComponent<grid::InstintiateCareaux>();
    s.grid = &g;
    d.instintiateCareaux = &g;
    g.demarage = &d;
    g.templates = s.templates;
    g.web = setup.web;
    g.dataFolder = setup.dataFolder;
    g.persistent = setup.persistent;

    // ---- the grid in a scroll view
    Node& view = area(panel, "View", {0, 0}, {1, 1}, {20, kViewBottom}, {20, kTopBar + 10});
    view.addComponent<ui::Image>(Colour{0.88f, 0.89f, 0.9f, 1});
    view.addComponent<ui::Mask>();
    auto& scroll = view.addComponent<ui::ScrollRect>();
    scroll.horizontal = true;
    scroll.vertical = true;
    s.scroll = &scroll;
    Node& gridArea = view.addChild("GridArea");
    gridArea.rect().setAnchors({0.5f, 1}, {0.5f, 1});
    gridArea.rect().pivot = {0.5f, 1};
    gridArea.rect().sizeDelta = {kCell, kCell};
    gridArea.addComponent<ui::Image>(theme::kInk);
    auto& layout = gridArea.addComponent<ui::GridLayout>();
    layout.cellSize = {kCell, kCell};
    layout.spacing = {kSpacing, kSpacing};
    layout.padding = {kSpacing / 2, kSpacing / 2, kSpacing / 2, kSpacing / 2};
    auto& zoom = gridArea.addComponent<grid::PanZoom>();
    s.zoom = &zoom;
    scroll.setContent(&gridArea);
    s.gridArea = &gridArea;
    g.gridArea = &gridArea;
    g.layout = &layout;
    g.panZoom = &zoom;

    // ---- top bar: back, clear, info, hint
    Node& bar = area(panel, "TopBar", {0, 1}, {1, 1}, {0, -kTopBar}, {0, 0});
    bar.addComponent<ui::Image>(theme::kInk);
    Handle<grid::DemarageGrid> dh = d.handleAs<grid::DemarageGrid>();
    button(bar, "Back", {0, 0.5f}, {75, 0}, {130, 100}, "\u2192", art, [dh] {
        if (auto* dd = dh.get(); dd && dd->Chabaka_To_Stages)
            dd->Chabaka_To_Stages();
    });
    // Wiping every letter cannot be undone: the clear button asks first.
    Node& confirm = area(panel, "ConfirmClear", {0, 0}, {1, 1});
    confirm.addComponent<ui::Image>(Colour{0.05f, 0.08f, 0.15f, 0.6f});
    confirm.addComponent<ui::Button>(); // the dimmed grid takes no taps meanwhile
    Node& confirmCard =
        area(confirm, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {-440, -220}, {-440, -220});
    auto& cardBack = confirmCard.addComponent<ui::Image>(Colour{1, 1, 1, 1});
    cardBack.sprite = art.find("Cell");
    cardBack.sliceBorder = 18;
    cardBack.sliceScale = 0.6f;
    // "Erase every letter of this grid?"
    auto& question = label(area(confirmCard, "Text", {0, 0.5f}, {1, 1}, {30, 0}, {30, 30}),
                           "\u0627\u0645\u0633\u062D \u0643\u0644 \u062D\u0631\u0648\u0641 "
                           "\u0647\u0630\u0647 \u0627\u0644\u0634\u0628\u0643\u0629\u061F",
                           54);
    question.shaping = text::ShapeOptions{};
    Handle<Node> confirmHandle = confirm.handle();
    auto confirmButton = [&](const char* name, float x, const char* caption, Colour fill,
                             bool wipe) {
        auto& b = button(
            confirmCard, name, {0.5f, 0}, {x, 110}, {340, 120}, caption, art,
            [dh, confirmHandle, wipe] {
                if (Node* c = confirmHandle.get())
                    c->setActive(false);
                if (auto* dd = dh.get(); dd && wipe)
                    dd->DeleteAllChabaka();
            },
            fill);
        if (auto* t = b.node().child("Label")->getComponent<ui::Text>())
            t->shaping = text::ShapeOptions{};
    };
    // "Erase", "Cancel"
    confirmButton("Yes", 200, "\u0627\u0645\u0633\u062D", Colour{0.98f, 0.80f, 0.80f, 1}, true);
    confirmButton("No", -200, "\u0625\u0644\u063A\u0627\u0621", Colour{1, 1, 1, 1}, false);
    confirm.setActive(false);
    button(bar, "Clear", {0, 0.5f}, {215, 0}, {130, 100}, "\u2715", art, [confirmHandle] {
        if (Node* c = confirmHandle.get())
            c->setActive(true);
    });
    button(bar, "Info", {0, 0.5f}, {355, 0}, {130, 100}, "?", art, [dh] {
        if (auto* dd = dh.get())
            dd->indicateText();
    });
    // Between the buttons and the hint: the game's menu adds two buttons in
    // the room the screen's own leaves.
    Node& title = area(bar, "Title", {0, 0}, {1, 1}, {705, 10}, {250, 10});
    auto& titleText = label(title, "", 48, Colour{1, 1, 1, 1});
    titleText.wrap = false;
    titleText.bestFit = true;
    titleText.minFontSize = 28;
    s.title = &titleText;
    title.addComponent<GridTitle>().text = &titleText;
    Node& aideHolder = area(bar, "AideHolder", {1, 0}, {1, 1}, {-260, 0}, {0, 0});
    auto& aideButton = button(
        aideHolder, "Aide", {0.5f, 0.5f}, {0, 0}, {200, 100}, "\u2605", art, [] {},
        Colour{1.0f, 0.86f, 0.45f, 1});
    Node& childAide = area(aideButton.node(), "ChildAide", {1, 1}, {1, 1}, {-30, -30}, {-6, -6});
    childAide.addComponent<ui::Image>(theme::kAccent).sprite = art.find("Circle");
    auto& aide = aideHolder.addComponent<grid::AideManager>();
    aide.Aide = &aideButton;
    aide.ChildAide = &childAide;
    aide.Sd = art.find("Cell");
    aide.NoInternet = art.find("Lock");
    aide.instintiateCareaux = &g;
    s.aide = &aide;
    aideButton.onClick.addSceneListener([h = aide.handleAs<grid::AideManager>()] {
        if (auto* a = h.get())
            a->RequestAide();
    });

    // ---- the entry strip and the keyboard
    Node& strip = area(panel, "Tashih", {0, 0}, {1, 0}, {20, kKeyboardHeight + 10},
                       {20, -(kKeyboardHeight + 10 + kStripHeight)});
    auto& stripBack = strip.addComponent<ui::Image>(Colour{1, 1, 1, 1});
    stripBack.sprite = art.find("Cell");
    stripBack.sliceBorder = 18;
    stripBack.sliceScale = 0.6f;
    Node& stripText = area(strip, "Text", {0, 0}, {1, 1}, {20, 6}, {20, 6});
    auto& writer = label(stripText, "", 80);
    writer.wrap = false;
    writer.bestFit = true;
    strip.setActive(false);
    s.strip = &strip;
    d.TashihPanel = &strip;
    d.TashihText = &writer;

    Node& keyboard = area(panel, "Clavier", {0, 0}, {1, 0}, {0, 0}, {0, -kKeyboardHeight});
    keyboard.addComponent<ui::Image>(Colour{0.84f, 0.86f, 0.89f, 1});
    const KeyRows rows =
        setup.keyboard.empty() ? loadKeyboardRows(builtInAssetDir()) : setup.keyboard;
    buildKeyboard(keyboard, rows, d, g, art);
    keyboard.setActive(false);
    s.keyboard = &keyboard;
    d.panelClavier = &keyboard;
    Node& clueLine = area(panel, "ClueLine", {0, 0}, {1, 0}, {20, kViewBottom - 10},
                          {20, -(kViewBottom - 10 + kClueLineHeight)});
    auto& clueBack = clueLine.addComponent<ui::Image>(Colour{0.85f, 0.91f, 0.95f, 1});
    clueBack.sprite = art.find("Cell");
    clueBack.sliceBorder = 18;
    clueBack.sliceScale = 0.6f;
    auto& clueText = label(area(clueLine, "Text", {0, 0}, {1, 1}, {24, 8}, {24, 8}), "", 50);
    clueText.wrap = true;
    clueText.bestFit = true;
    clueText.minFontSize = 30;
    clueLine.setActive(false);
    auto& clueShow = panel.addComponent<ClueLine>();
    clueShow.keyboard = &keyboard;
    clueShow.line = &clueLine;
    clueShow.text = &clueText;
    clueShow.grid = &g;
    auto& flash = panel.addComponent<WrongFlash>();
    flash.grid = &g;
    flash.share = &d;
    d.onWrongLetters = [h = flash.handleAs<WrongFlash>()](const auto& wrong) {
        if (WrongFlash* f = h.get())
            f->show(wrong);
    };
    auto& keys = panel.addComponent<PhysicalKeys>();
    for (const auto& row : rows)
        keys.letters.insert(row.begin(), row.end());
    keys.share = &d;
    keys.view = &view;
    auto& fit = view.addComponent<ViewFit>();
    fit.keyboard = &keyboard;
    fit.strip = &strip;
    fit.grid = &g;

    // ---- hint prompt, the armed hint's line, and info bubble
    // "Tap a clue to reveal its answer"
    const std::string touchAClue =
        "\u0627\u0646\u0642\u0631 \u0639\u0644\u0649 \u062A\u0639\u0631"
        "\u064A\u0641 \u0644\u0643\u0634\u0641 \u062C\u0648\u0627\u0628\u0647";
    // "Report mode: touch the clue that holds the error"
    const std::string touchTheWrongClue =
        "\u0648\u0636\u0639 \u0627\u0644\u0625\u0628\u0644\u0627\u063A: \u0627\u0644\u0645\u0633 "
        "\u0627\u0644\u062A\u0639\u0631\u064A\u0641 \u0627\u0644\u0630\u064A \u0641\u064A\u0647 "
        "\u0627\u0644\u062E\u0637\u0623";
    Node* hintParts[3] = {};
    const char* const partNames[3] = {"AideOu", "HintLine", "ReportLine"};
    for (int k = 0; k < 3; ++k) {
        Node& n = area(panel, partNames[k], {0, 0}, {1, 0}, {60, 20}, {60, -(20 + kPromptHeight)});
        auto& back = n.addComponent<ui::Image>(Colour{1.0f, 0.86f, 0.45f, 1});
        back.sprite = art.find("Cell");
        back.sliceBorder = 18;
        back.sliceScale = 0.6f;
        auto& t = label(area(n, "Text", {0, 0}, {1, 1}, {20, 10}, {20, 10}),
                        k == 2 ? touchTheWrongClue : touchAClue, 44);
        t.shaping = text::ShapeOptions{};
        n.setActive(false);
        hintParts[k] = &n;
    }
    Node& prompt = *hintParts[0];
    g.AideOuPanel = &prompt;
    aide.AideOuPanel = &prompt;
    auto& hint = panel.addComponent<HintPrompt>();
    hint.prompt = &prompt;
    hint.line = hintParts[1];
    hint.reportLine = hintParts[2];
    hint.keyboard = &keyboard;
    hint.grid = &g;
    fit.bottomLines = {hintParts[0], hintParts[1], hintParts[2]};

    Node& bubble = area(panel, "InfoBubble", {0, 0}, {1, 0}, {120, kKeyboardHeight - 160},
                        {120, -(kKeyboardHeight - 40)});
    bubble.addComponent<ui::Image>(Colour{1, 1, 1, 1}).sprite = art.find("Cell");
    d.InfoToClickQuestionText =
        &label(area(bubble, "Text", {0, 0}, {1, 1}, {24, 8}, {24, 8}), "", 44);
    d.InfoToClickQuestionText->bestFit = true;
    d.InfoToClickQuestionText->minFontSize = 28;
    bubble.setActive(false);
    d.InfoToClickQuestion = &bubble;

    // ---- loading panel: message, tiles, and a way back when the grid cannot open
    Node& loading = area(panel, "Loading", {0, 0}, {1, 1});
    loading.addComponent<ui::Image>(Colour{0.96f, 0.95f, 0.91f, 0.97f});
    // "Loading…"
    auto& waiting =
        label(area(loading, "Waiting", {0, 0.5f}, {1, 0.5f}, {40, 260}, {40, -380}),
              "\u062C\u0627\u0631\u064D \u0627\u0644\u062A\u062D\u0645\u064A\u0644\u2026", 60);
    waiting.shaping = text::ShapeOptions{};
    Node& infoNode = area(loading, "Info", {0, 0.5f}, {1, 0.5f}, {40, -260}, {40, 140});
    g.info = &label(infoNode, "", 54);
    Node& tiles = area(loading, "Tiles", {0, 0.5f}, {1, 0.5f}, {40, 0}, {40, -240});
    auto& tileLayout = tiles.addComponent<ui::GridLayout>();
    tileLayout.cellSize = {200, 200};
    tileLayout.spacing = {20, 20};
    tileLayout.childAlignment = ui::ChildAlignment::MiddleCenter;
    g.parent = &tiles;
    auto& back = button(loading, "Back", {0.5f, 0.5f}, {0, -400}, {420, 120}, "\u2192", art, [dh] {
        if (auto* dd = dh.get(); dd && dd->Chabaka_To_Stages)
            dd->Chabaka_To_Stages();
    });
    back.node().setActive(false);
    g.LoadingBack = &back.node();
    g.LoadingPanel = &loading;
    loading.setActive(false);
    s.loading = &loading;

    // ---- win panel
    Node& win = area(panel, "Win", {0, 0}, {1, 1});
    win.addComponent<ui::Image>(Colour{0.05f, 0.08f, 0.15f, 0.8f});
    Node& card = area(win, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {-420, -300}, {-420, -300});
    card.addComponent<ui::Image>(Colour{1, 1, 1, 1}).sprite = art.find("Panel");
    Node& crown = card.addChild("Crown");
    crown.rect().anchoredPosition = {0, 140};
    crown.rect().sizeDelta = {200, 200};
    crown.addComponent<ui::Image>(Colour{1.0f, 0.78f, 0.2f, 1}).sprite = art.find("Crown");
    // "Well done!"
    auto& winText = label(area(card, "Text", {0, 0.5f}, {1, 0.5f}, {20, -60}, {20, -40}),
                          "\u0623\u062D\u0633\u0646\u062A!", 80);
    winText.shaping = text::ShapeOptions{};
    button(card, "Continue", {0.5f, 0}, {0, 110}, {420, 120}, "\u2713", art, [dh] {
        if (auto* dd = dh.get(); dd && dd->Chabaka_To_Stages)
            dd->Chabaka_To_Stages();
    });
    win.setActive(false);
    d.tween_Winer = &win;
    s.winPanel = &win;

    confirm.setSiblingIndex(panel.children().size() - 1);

    Handle<Node> panelHandle = panel.handle();
    auto onStages = setup.onStages;
    d.Chabaka_To_Stages = [panelHandle, onStages] {
        if (Node* p = panelHandle.get())
            p->setActive(false); // hiding the screen tears the grid down
        if (onStages)
            onStages();
    };
    checkWiring(*s.root);
    return s;
}

void openGrid(const GridScreen& screen, int level, int grid, bool weCanShowTween) {
    PlayState::LevelNumber() = level;
    PlayState::ChabakaNumber() = grid;
    screen.panel->setActive(true);
    screen.winPanel->setActive(false);
    Persistent* p = screen.grid->state();
    const Chabaka* content = p ? findChabaka(p->chabakaData, level, grid) : nullptr;
    if (content && content->HorizontalCareaux > 0) {
        // Fit the grid to the view's width; PanZoom starts from reference / 1.3.
        const float viewWidth = screen.scroll->node().size().x;
        const float gridWidth = (kCell + kSpacing) * static_cast<float>(content->HorizontalCareaux);
        const float fit = std::min(1.25f, viewWidth / gridWidth);
        screen.zoom->ParentLocalScale = {fit * 1.3f, fit * 1.3f};
        screen.zoom->reset();
    }
    screen.gridArea->rect().anchoredPosition = {0, 0};
    if (screen.title)
        screen.title->text = gridTitle(level, grid);
    screen.grid->PortNormal();
    screen.grid->We_Can_Show_Tween = weCanShowTween;
}

// Hides the panel without calling `onStages`; going back to the stage list is the job of
// `Chabaka_To_Stages`.
void closeGrid(const GridScreen& screen) {
    screen.panel->setActive(false);
}

Status renderGridScreenshot(const std::filesystem::path& png, int level, int grid,
                            const GridShotOptions& options) {
    const std::filesystem::path assets =
        options.assetDir.empty() ? builtInAssetDir() : options.assetDir;
    // The run writes progress and pictures: always into a folder of its own,
    // never over a player's files. The data folder given is only read.
    std::random_device rd;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("chabaka-gridshot-" + std::to_string(rd()));
    if (Status s = files::makeFolder(folder); !s)
        return s;
    struct RemoveAfter {
        std::filesystem::path path;
        ~RemoveAfter() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removeAfter{folder};

    // The run plays in a context of its own: its state and play values take
    // no one's place, and the caller's are as they were when it returns.
    // Declared before the engine, so that it is current until the engine is gone.
    PlayContext shot;
    CurrentPlayScope current(shot);
    Engine engine;
    ui::installUi(engine);
    PersistentSetup stateSetup;
    stateSetup.dataFolder = folder;
    stateSetup.config.play_Method = Config::kWithoutInternet;
    Node& stateNode = engine.root().addChild("Persistent");
    auto& state = stateNode.addComponent<Persistent>(stateSetup);

    std::optional<ChabakaData> content;
    if (!options.dataFolder.empty()) {
        // Read only: a cache that does not parse is left where it is.
        auto bytes = readLocalFile(options.dataFolder / "Chabakat.json");
        if (bytes && bytes->has_value())
            if (auto parsed = fromJsonText<ChabakaData>(**bytes); parsed)
                content = std::move(*parsed);
    }
    if (!content)
        content = loadLocalRecord<ChabakaData>(assets / "sample" / "chabakaData.json");
    if (!content)
        return Status::failure("no grid content found");
    std::size_t most = 0;
    for (const Levels& l : content->level)
        most = std::max(most, l.chabaka.size());
    state.playerData = makeProgressTemplate(static_cast<int32_t>(content->level.size()),
                                            static_cast<int32_t>(most));
    state.adoptChabakaData(std::move(*content));

    // The cache starts with the game's own pictures; others come by address.
    if (Status s = content::writePictures(folder); !s)
        log::error("Pictures not written: " + s.error());
    net::WebClient web;
    const art::ArtLibrary art = art::ArtLibrary::drawOnDemand();
    GridScreenSetup setup;
    setup.web = &web;
    setup.art = &art;
    setup.dataFolder = folder;
    setup.persistent = &state;
    setup.keyboard = loadKeyboardRows(assets);
    if (!findChabaka(state.chabakaData, level, grid)) {
        return Status::failure("there is no grid --level " + std::to_string(level) + " --grid " +
                               std::to_string(grid) + " in the content (" +
                               std::to_string(state.chabakaData.level.size()) + " levels)");
    }
    GridScreen screen = buildGridScreen(engine.root(), setup);
    engine.step(1.0 / 60);
    openGrid(screen, level, grid, false);
    for (int i = 0; i < 60 * 40 && screen.grid->building(); ++i) {
        engine.step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // downloads take real time
    }
    // A picture of a grid that failed to build would pass for a picture of it.
    const bool built = screen.grid->playable();
    if (options.selectFirstClue && screen.grid->playable() &&
        !screen.grid->AllTextQuestionOrmek.empty())
        screen.grid->AllTextQuestionOrmek.front()->OnClick();
    engine.runFor(0.5);

    auto presenter = render::SdlPresenter::createHeadless(options.width, options.height);
    Status result;
    if (!built) {
        result = Status::failure("grid --level " + std::to_string(level) + " --grid " +
                                 std::to_string(grid) + " was not built (see the log)");
    } else if (!presenter) {
        result = Status::failure(presenter.error());
    } else {
        engine.setPresenter(presenter->get());
        engine.step(1.0 / 60);
        result = (*presenter)->capturePng(png);
        engine.setPresenter(nullptr);
    }
    closeGrid(screen);
    engine.step(1.0 / 60);
    return result;
}

} // namespace chabaka::app
