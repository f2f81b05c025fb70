// The constructor's clue-fit estimate against the renderer: every dictionary
// clue it takes for a two- or three-clue cell is drawn there at the readable
// size, as the grid screen's cell parts draw it.
#include "content/ClueFit.h"
#include "content/Dictionary.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/render/SdlPresenter.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

#include <set>

using namespace chabaka;
using namespace chabaka::content;

TEST(ClueFit, EveryClueTakenForASharedCellIsDrawnAtTheReadableSize) {
    log::setEcho(false);
    Engine engine;
    ui::installUi(engine);
    auto presenter = render::SdlPresenter::createHeadless(1080, 1920); // canvas px = pixels
    ASSERT_TRUE(presenter.ok()) << presenter.error();
    engine.setPresenter(presenter->get());

    // The parts of the grid screen's clue cells: a 160 px cell split in two
    // or three, 5 px in from the sides and 3 px from the part's edges.
    const ClueBox box;
    struct Part {
        float height, fontSize;
        ui::Text* text = nullptr;
    } parts[] = {{160.0f / 2 - 6, 34 * 0.78f}, {160.0f / 3 - 6, 34 * 0.64f}};
    for (auto& p : parts) {
        Node& n = engine.root().addChild("Part");
        n.rect().sizeDelta = {box.width, p.height};
        auto& t = n.addComponent<ui::Text>("", p.fontSize);
        t.wrap = true;
        t.bestFit = true;
        t.minFontSize = 12;
        t.lineSpacing = 0.95f;
        t.shaping = text::ShapeOptions{true, true, text::Direction::Auto};
        p.text = &t;
    }
    auto dict = loadDictionary(defaultDictionaryFolder());
    ASSERT_TRUE(dict.ok()) << dict.error();
    std::set<std::string> clues;
    for (const auto& e : dict->entries)
        clues.insert(e.clues.begin(), e.clues.end());
    int taken = 0;
    for (const auto& c : clues) {
        if (!clueFits(c, box))
            continue;
        ++taken;
        for (auto& p : parts)
            p.text->text = c;
        engine.step(1.0 / 60);
        for (const auto& p : parts)
            EXPECT_GE(p.text->measured().fontSize, box.minFontSize) << c;
    }
    // Nearly every clue is short enough.
    EXPECT_GT(taken * 100, static_cast<int>(clues.size()) * 90);
    engine.setPresenter(nullptr);
}
