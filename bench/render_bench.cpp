// Frame time of a busy screen in the headless renderer: 1,000 text cells and
// 200 pictures on the 1080 x 1920 canvas (target: under 8 ms a frame).
#include "app/Art.h"
#include "platform/engine/Engine.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace chabaka;

// Adds a whole new tree under the engine's root on each call and clears nothing first, so call it
// once per engine. The text cells are placed by a grid layout, the pictures by offsets worked out
// here.
void buildScreen(Engine& engine, const art::ArtLibrary& art) {
    Node& screen = engine.root().addChild("Screen");
    screen.rect().stretch();
    screen.addComponent<ui::Image>(Colour{0.95f, 0.96f, 0.98f, 1});

    Node& grid = screen.addChild("Cells");
    grid.rect().stretch({20, 20}, {20, 20});
    auto& layout = grid.addComponent<ui::GridLayout>();
    // With 25 columns, 1,000 cells make 40 rows: 25 * 40 + 24 * 2 = 1048 wide and 40 * 44 + 39 * 2
    // = 1838 high, less than the canvas.
    layout.columns = 25;
    layout.cellSize = {40, 44};
    layout.spacing = {2, 2};
    const char* letters[] = {"ب", "ت", "ح", "د", "ر", "س", "ع", "ق", "ل", "م", "ن", "ي", "7"};
    for (int i = 0; i < 1000; ++i) {
        Node& cell = grid.addChild("Cell" + std::to_string(i));
        auto& t = cell.addComponent<ui::Text>(letters[i % 13], 30);
        t.colour = {0.1f, 0.15f, 0.25f, 1};
    }

    Node& pics = screen.addChild("Pictures");
    pics.rect().stretch();
    const char* names[] = {"Cell", "Star", "Lock", "Crown", "Badge", "Arrow/LD1", "StageOn"};
    for (int i = 0; i < 200; ++i) {
        Node& p = pics.addChild("Picture" + std::to_string(i));
        p.rect().sizeDelta = {60, 60};
        // Sixteen to a row, x running from -495 to 495. The integer division gives the row:
        // picture 199 is in row 12, at x = 7 * 66 - 495 = -33 and y = 900.
        p.rect().anchoredPosition = {static_cast<float>((i % 16) * 66 - 495),
                                     static_cast<float>((i / 16) * 150 - 900)};
        // Twenty of the 200; as 10 and 7 share no factor, the turned ones go through all seven
        // names.
        if (i % 10 == 0)
            p.rect().localRotation = 15; // some through the geometry path
        p.addComponent<ui::Image>(art.find(names[i % 7]), Colour{0.9f, 0.5f, 0.2f, 0.9f});
    }
}

void BM_FrameOfTextCellsAndPictures(benchmark::State& state) {
    Engine engine;
    ui::installUi(engine);
    auto presenter = render::SdlPresenter::createHeadless(1080, 1920);
    if (!presenter) {
        state.SkipWithError(presenter.error().c_str());
        return;
    }
    engine.setPresenter(presenter->get());
    const auto art = art::ArtLibrary::drawAll(128);
    buildScreen(engine, art);
    engine.step(1.0 / 60); // glyph runs and textures made once
    for (auto _ : state)
        engine.step(1.0 / 60);
    // The presenter is declared after the engine and so destroyed before it; detach it first, or
    // the engine is left with a dangling pointer.
    engine.setPresenter(nullptr);
}
BENCHMARK(BM_FrameOfTextCellsAndPictures)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::minTime(2.0));

// The same screen's first frame: every glyph run and texture made anew.
void BM_FirstFrame(benchmark::State& state) {
    // Drawn once outside the loop, so it outlives each iteration's engine and its cost stays out
    // of the timing.
    const auto art = art::ArtLibrary::drawAll(128);
    for (auto _ : state) {
        state.PauseTiming();
        Engine engine;
        ui::installUi(engine);
        auto presenter = render::SdlPresenter::createHeadless(1080, 1920);
        engine.setPresenter(presenter->get());
        buildScreen(engine, art);
        state.ResumeTiming();
        engine.step(1.0 / 60);
        state.PauseTiming();
        engine.setPresenter(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5));

} // namespace
