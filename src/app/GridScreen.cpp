#include "app/GridScreen.h"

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
#include "platform/net/WebClient.h"
#include "platform/render/SdlPresenter.h"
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
#include <thread>

namespace chabaka::app {
namespace {

// The designed grid area: one cell, as the builder sizes the grid from it.
constexpr float kCell = 160;
constexpr float kSpacing = 4;
constexpr float kTopBar = 150;
constexpr float kKeyboardHeight = 640;
constexpr float kStripHeight = 120;
constexpr float kViewBottom = kKeyboardHeight + kStripHeight + 20;

// The grid view reaches down to the keyboard while an entry is open, else to
// the bottom; when an entry opens, the grid moves up so that the selected
// answer stays above the keyboard.
struct ViewFit : Behaviour {
    Node* keyboard = nullptr;
    Node* strip = nullptr;
    grid::InstintiateCareaux* grid = nullptr;
    bool wasOpen = false;
    void LateUpdate() override {
        const bool entry = (keyboard && keyboard->activeSelf()) || (strip && strip->activeSelf());
        node().rect().setRegion({0, 0}, {1, 1}, {20, entry ? kViewBottom : 20}, {20, kTopBar + 10});
        if (entry && !wasOpen)
            keepSelectionInView();
        wasOpen = entry;
    }
    void keepSelectionInView() {
        if (!grid || grid->ReponcesSelectedToWrite.empty() || !grid->gridArea)
            return;
        float lowest = 1e9f;
        for (grid::CareauxReponcesManager* r : grid->ReponcesSelectedToWrite)
            lowest = std::min(lowest, r->node().worldRect().min.y);
        const float floor = kViewBottom + 10;
        if (lowest < floor)
            grid->gridArea->rect().anchoredPosition.y += floor - lowest;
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
    button(bar, "Back", {0, 0.5f}, {90, 0}, {150, 100}, "\u2190", art, [dh] {
        if (auto* dd = dh.get(); dd && dd->Chabaka_To_Stages)
            dd->Chabaka_To_Stages();
    });
    button(bar, "Clear", {0, 0.5f}, {260, 0}, {150, 100}, "\u2715", art, [dh] {
        if (auto* dd = dh.get())
            dd->DeleteAllChabaka();
    });
    button(bar, "Info", {0, 0.5f}, {430, 0}, {150, 100}, "?", art, [dh] {
        if (auto* dd = dh.get())
            dd->indicateText();
    });
    Node& title = area(bar, "Title", {0, 0}, {1, 1}, {560, 10}, {280, 10});
    auto& titleText = label(title, "", 56, Colour{1, 1, 1, 1});
    s.title = &titleText;
    Node& aideHolder = area(bar, "AideHolder", {1, 0}, {1, 1}, {-260, 0}, {0, 0});
    auto& aideButton = button(
        aideHolder, "Aide", {0.5f, 0.5f}, {0, 0}, {220, 100}, "\u2605", art, [] {},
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
    buildKeyboard(keyboard,
                  setup.keyboard.empty() ? loadKeyboardRows(builtInAssetDir()) : setup.keyboard, d,
                  g, art);
    keyboard.setActive(false);
    s.keyboard = &keyboard;
    d.panelClavier = &keyboard;
    auto& fit = view.addComponent<ViewFit>();
    fit.keyboard = &keyboard;
    fit.strip = &strip;
    fit.grid = &g;

    // ---- hint prompt and info bubble
    Node& prompt = area(panel, "AideOu", {0, 0}, {1, 0}, {60, kKeyboardHeight - 200},
                        {60, -(kKeyboardHeight - 60)});
    prompt.addComponent<ui::Image>(Colour{1.0f, 0.86f, 0.45f, 1});
    // "Tap a clue to reveal its answer"
    auto& promptText = label(area(prompt, "Text", {0, 0}, {1, 1}, {20, 10}, {20, 10}),
                             "\u0627\u0646\u0642\u0631 \u0639\u0644\u0649 \u062A\u0639\u0631\u064A"
                             "\u0641 \u0644\u0643\u0634\u0641 \u062C\u0648\u0627\u0628\u0647",
                             44);
    promptText.shaping = text::ShapeOptions{};
    prompt.setActive(false);
    g.AideOuPanel = &prompt;
    aide.AideOuPanel = &prompt;

    Node& bubble = area(panel, "InfoBubble", {0, 0}, {1, 0}, {120, kKeyboardHeight - 160},
                        {120, -(kKeyboardHeight - 40)});
    bubble.addComponent<ui::Image>(Colour{1, 1, 1, 1}).sprite = art.find("Cell");
    d.InfoToClickQuestionText = &label(area(bubble, "Text", {0, 0}, {1, 1}), "", 44);
    bubble.setActive(false);
    d.InfoToClickQuestion = &bubble;

    // ---- loading panel: message, tiles, and a way back when the grid cannot open
    Node& loading = area(panel, "Loading", {0, 0}, {1, 1});
    loading.addComponent<ui::Image>(Colour{0.96f, 0.95f, 0.91f, 0.97f});
    Node& infoNode = area(loading, "Info", {0, 0.5f}, {1, 0.5f}, {40, -260}, {40, 140});
    g.info = &label(infoNode, "", 54);
    Node& tiles = area(loading, "Tiles", {0, 0.5f}, {1, 0.5f}, {40, 0}, {40, -240});
    auto& tileLayout = tiles.addComponent<ui::GridLayout>();
    tileLayout.cellSize = {200, 200};
    tileLayout.spacing = {20, 20};
    tileLayout.childAlignment = ui::ChildAlignment::MiddleCenter;
    g.parent = &tiles;
    auto& back = button(loading, "Back", {0.5f, 0.5f}, {0, -400}, {420, 120}, "\u2190", art, [dh] {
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

    Handle<Node> panelHandle = panel.handle();
    auto onStages = setup.onStages;
    d.Chabaka_To_Stages = [panelHandle, onStages] {
        if (Node* p = panelHandle.get())
            p->setActive(false); // hiding the screen tears the grid down
        if (onStages)
            onStages();
    };
    return s;
}

void openGrid(const GridScreen& screen, int level, int grid, bool weCanShowTween) {
    PlayState::LevelNumber = level;
    PlayState::ChabakaNumber = grid;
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
        screen.title->text = std::to_string(level + 1) + " - " + std::to_string(grid + 1);
    screen.grid->PortNormal();
    screen.grid->We_Can_Show_Tween = weCanShowTween;
}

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

    Engine engine;
    ui::installUi(engine);
    PersistentSetup stateSetup;
    stateSetup.dataFolder = folder;
    stateSetup.config.play_Method = Config::kWithoutInternet;
    Persistent* previous = Persistent::instance;
    Persistent::instance = nullptr; // this run's own state takes the place for the picture
    Node& stateNode = engine.root().addChild("Persistent");
    auto& state = stateNode.addComponent<Persistent>(stateSetup);
    Persistent::instance = &state;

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
    if (!content) {
        Persistent::instance = previous;
        return Status::failure("no grid content found");
    }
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
    const art::ArtLibrary art = art::ArtLibrary::drawAll();
    GridScreenSetup setup;
    setup.web = &web;
    setup.art = &art;
    setup.dataFolder = folder;
    setup.persistent = &state;
    setup.keyboard = loadKeyboardRows(assets);
    GridScreen screen = buildGridScreen(engine.root(), setup);
    engine.step(1.0 / 60);
    openGrid(screen, level, grid, false);
    for (int i = 0; i < 60 * 40 && screen.grid->building(); ++i) {
        engine.step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // downloads take real time
    }
    if (options.selectFirstClue && screen.grid->playable() &&
        !screen.grid->AllTextQuestionOrmek.empty())
        screen.grid->AllTextQuestionOrmek.front()->OnClick();
    engine.runFor(0.5);

    auto presenter = render::SdlPresenter::createHeadless(options.width, options.height);
    Status result;
    if (!presenter) {
        result = Status::failure(presenter.error());
    } else {
        engine.setPresenter(presenter->get());
        engine.step(1.0 / 60);
        result = (*presenter)->capturePng(png);
        engine.setPresenter(nullptr);
    }
    closeGrid(screen);
    engine.step(1.0 / 60);
    Persistent::instance = previous;
    return result;
}

} // namespace chabaka::app
