// Every theme and every colour choice of the settings panel, on a grid in
// play: letters (right, wrong, not yet marked) and clues read on their cell at
// 4.5:1 or better, arrows at 3:1, and the screen around the grid follows the
// theme.
#include "GameFixture.h"

#include "grid/DemarageGrid.h"
#include "grid/GridCells.h"
#include "menus/AppearanceButtons.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "ui/Contrast.h"

namespace chabaka::menus::test {
namespace {

using anim::contrast;

class Contrast : public GameFixture {};

TEST_F(Contrast, EveryThemeReadsAtFourAndAHalfToOne) {
    start();
    tap("Game/Menu/Buttons/Play");
    tap("Game/Blocs/View/Content/Bloc1");
    engine.runFor(0.2);
    tap(stage(1).node());
    waitPlayable();
    grid::InstintiateCareaux& g = *scene->grid.grid;
    ASSERT_TRUE(g.playable());
    // One answer right, so the grid holds right and not yet marked letters.
    grid::CareauxQuestionsManager* first = g.AllTextQuestionOrmek.at(0);
    const std::u32string answer = utf8::decode(first->CorrectAnswerNoSpace);
    tap(first->node());
    for (std::size_t k = 0; k < first->TextHer.size(); ++k) {
        tap(*scene->grid.keyboard->child("Key_" + utf8::encode(answer[k])));
        engine.runFor(0.2);
    }
    ASSERT_EQ(first->TextHer.at(0)->mark(), grid::LetterMark::Right);
    const grid::DemarageGrid& share = *scene->grid.demarage;

    const std::size_t fontColours = d().MyFontsColors.size();
    for (std::size_t t = 0; t < scene->themeButtons.size(); ++t) {
        scene->themeButtons[t]->setupTheme();
        const Colour cell = share.CurrentCellColor;
        for (std::size_t f = 0; f < fontColours; ++f) {
            d().applyFontColor(static_cast<int32_t>(f));
            const std::string at =
                "theme " + std::to_string(t) + " letter colour " + std::to_string(f) + ": ";
            for (grid::CareauxReponcesManager* r : g.AllTextReponceOrmek) {
                if (r->text->text.empty())
                    continue;
                EXPECT_GE(contrast(r->text->colour, r->image->colour), 4.5f)
                    << at << "letter " << r->ReponceNumber;
            }
            EXPECT_GE(contrast(share.wrongLetterColour, cell), 4.5f) << at << "wrong letters";
            EXPECT_GE(contrast(share.unmarkedLetterColour, cell), 4.5f) << at << "unmarked";
            EXPECT_GE(contrast(share.revealedLetterColour, cell), 4.5f) << at << "revealed";
        }
        for (grid::CareauxReponcesManager* r : g.AllTextReponceOrmek) {
            if (r->arrow && r->arrow->node().activeInHierarchy()) {
                EXPECT_GE(contrast(r->arrow->colour, cell), 3.0f) << "theme " << t << " arrows";
            }
        }
        for (grid::CareauxQuestionsManager* q : g.AllTextQuestionOrmek) {
            EXPECT_GE(contrast(q->text->colour, d().CurrentQuestionColor), 4.5f)
                << "theme " << t << " clue " << q->text->text;
        }
        // The screen around the grid is of the theme, not a light frame.
        auto* around = scene->grid.panel->getComponent<ui::Image>();
        EXPECT_LT(contrast(around->colour, cell), 1.5f) << "theme " << t;
    }
    // Any clue colour the player picks keeps its clues readable.
    for (std::size_t c = 0; c < d().MyChabakaColors.size(); ++c) {
        d().applyQuestionColor(static_cast<int32_t>(c));
        for (grid::CareauxQuestionsManager* q : g.AllTextQuestionOrmek) {
            EXPECT_GE(contrast(q->text->colour, d().CurrentQuestionColor), 4.5f)
                << "clue colour " << c;
        }
    }
}

} // namespace
} // namespace chabaka::menus::test
