// Appearance and sound: first-run defaults, choices stored under their keys,
// repainted at once and restored at the next start.
#include "GameFixture.h"

#include "grid/DemarageGrid.h"
#include "grid/GridCells.h"
#include "menus/AppearanceButtons.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace chabaka::menus::test {
namespace {

// Exact comparison, alpha included, with no tolerance: the expected values come out of the palette
// itself, by index, so a colour that was only copied must match bit for bit.
bool same(Colour a, Colour b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class AppearanceTest : public GameFixture {
protected:
    const app::AppearanceData& look = app::appearanceData();
    // Palette lookups go through at(), so a wrong index in a test throws instead of reading past
    // the array.
    Colour clueColour(int i) const { return look.chabakaColors.at(static_cast<std::size_t>(i)); }
    Colour arrowColour(int i) const { return look.flecheColors.at(static_cast<std::size_t>(i)); }
    void openAGrid() {
        // Goes to the stage list by calling the controller, not by tapping through the menus; only
        // the stage itself is tapped, which is why a frame must run first.
        d().Play_All();
        d().Bloc1Selected();
        engine.step(kFrame); // laid out
        tap(stage(1).node());
        waitPlayable();
        ASSERT_TRUE(scene->grid.grid->playable());
    }
    // Finds a theme button by its three palette indexes: clue, background, arrow. On a miss it
    // records a failure and still returns the first button, because a reference has to refer to
    // something; the test then runs on but is already failed.
    ThemeManager& theme(int c, int b, int f) {
        for (ThemeManager* t : scene->themeButtons)
            if (t->careauColorN == c && t->bjColorN == b && t->flecheolorN == f)
                return *t;
        ADD_FAILURE() << "no theme " << c << b << f;
        return *scene->themeButtons.front();
    }
};

TEST_F(AppearanceTest, FirstRunStoresTheDefaultsThenTheNextRunReadsThem) {
    start();
    EXPECT_EQ(settings->getInt(kKeyFirstRun), 1);
    EXPECT_EQ(settings->getInt(kKeyQuestionColor), 1);
    EXPECT_EQ(settings->getInt(kKeyBackgroundColor), 3);
    EXPECT_EQ(settings->getInt(kKeyFlecheColor), 3);
    EXPECT_FALSE(settings->hasKey(kKeyFont));
    EXPECT_FALSE(settings->hasKey(kKeyFontColor));
    // The selection colour tells the two kinds of start apart: green on the first run, pink on a
    // later one, as the checks after the restart show.
    EXPECT_TRUE(same(d().CurrentSelecterColor, look.selecterGreen));
    const grid::DemarageGrid& share = *scene->grid.demarage;
    EXPECT_TRUE(same(share.CurrentQuestionColor, clueColour(1)));
    EXPECT_TRUE(same(share.CurrentBackgroundColor, clueColour(3)));
    EXPECT_TRUE(same(share.CurrentFlecheColor, arrowColour(3)));
    EXPECT_EQ(ads.banners, 1);

    // Another run reads the keys; the font never chosen is the first one.
    ASSERT_TRUE(settings->setInt(kKeyQuestionColor, 4).ok());
    // 4 differs from the default 1, so the colour found after the restart can only have come from
    // the stored key.
    restart();
    EXPECT_EQ(d().ferstTime, 1);
    EXPECT_TRUE(same(d().CurrentQuestionColor, clueColour(4)));
    EXPECT_EQ(d().CurrentFonts, look.fonts[0]);
    EXPECT_TRUE(same(d().CurrentFontReponceColor, look.fontColors[0]));
    EXPECT_TRUE(same(d().CurrentSelecterColor, look.selecterPink));
}

TEST_F(AppearanceTest, ThemePressRepaintsTheGridAndIsKeptAcrossARestart) {
    start();
    openAGrid();
    grid::InstintiateCareaux& g = *scene->grid.grid;
    d().View_Hide_SettingPanel();
    // Indexes 2, 0, 4 all differ from the defaults 1, 3, 3, so a part that was not repainted or
    // not stored shows up.
    ThemeManager& t = theme(2, 0, 4);
    tap(t.node());
    EXPECT_EQ(settings->getInt(kKeyQuestionColor), 2);
    EXPECT_EQ(settings->getInt(kKeyBackgroundColor), 0);
    EXPECT_EQ(settings->getInt(kKeyFlecheColor), 4);
    // Only cells of type "Question" carry the clue colour; the others are skipped.
    for (grid::TypeCareaux* cell : g.AllCareaux)
        if (cell->TypeCareau == "Question") {
            EXPECT_TRUE(same(cell->background->colour, clueColour(2)));
        }
    EXPECT_TRUE(same(g.gridArea->getComponent<ui::Image>()->colour, clueColour(0)));
    // Not every letter cell has an arrow, so the pointer is tested before its colour.
    for (grid::CareauxReponcesManager* r : g.AllTextReponceOrmek)
        if (r->arrow) {
            EXPECT_TRUE(same(r->arrow->colour, arrowColour(4)));
        }
    // The selection colour is decided at start only.
    EXPECT_TRUE(same(d().CurrentSelecterColor, look.selecterGreen));

    restart();
    EXPECT_TRUE(same(d().CurrentQuestionColor, clueColour(2)));
    EXPECT_TRUE(same(d().CurrentBackgroundColor, clueColour(0)));
    EXPECT_TRUE(same(d().CurrentFlechesColor, arrowColour(4)));
    EXPECT_TRUE(same(d().CurrentSelecterColor, look.selecterPink));
    // A grid built after the restart must take the stored colours too, not only the controller's
    // fields.
    openAGrid();
    for (grid::TypeCareaux* cell : scene->grid.grid->AllCareaux)
        if (cell->TypeCareau == "Question") {
            EXPECT_TRUE(same(cell->background->colour, clueColour(2)));
        }
}

// Contrast ratio of two colours (sRGB relative luminance), 1 .. 21.
float contrastOf(Colour a, Colour b) {
    // The three weights add up to 1, so white has luminance 1 and black 0: (1 + 0.05) / (0 + 0.05)
    // = 21, the top of the range. Taking max and min makes the order of the arguments irrelevant.
    auto lum = [](Colour c) {
        auto lin = [](float v) {
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    const float x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

TEST_F(AppearanceTest, TheNightThemeDrawsItsOwnCellsWithLettersThatRead) {
    start();
    openAGrid();
    grid::InstintiateCareaux& g = *scene->grid.grid;
    grid::DemarageGrid& share = *scene->grid.demarage;
    // The letter colour is applied before the theme, so the theme has to settle its cells and
    // marks for a choice already made.
    for (int fontColour : {0, 2}) { // the blue and the dark ink
        d().applyFontColor(fontColour);
        scene->themeButtons.at(2)->setupTheme(); // night
        const Colour cell = share.CurrentCellColor;
        // A ratio below 3 against black means a luminance under 0.1, since (0.1 + 0.05) / 0.05 =
        // 3.
        EXPECT_LT(contrastOf(cell, Colour{0, 0, 0, 1}), 3) << "a dark cell";
        for (grid::CareauxReponcesManager* r : g.AllTextReponceOrmek)
            EXPECT_TRUE(same(r->image->colour, cell));
        // The three colours a letter can be told apart by: the chosen one, the wrong one and the
        // one not yet marked.
        const Colour marks[] = {share.CurrentFontReponceColor, grid::kWrongGrey,
                                share.unmarkedLetterColour};
        for (const Colour& m : marks)
            EXPECT_GE(contrastOf(m, cell), 3) << fontColour;
        // Compares the pairs 0-1, 0-2 and 1-2 by their distance in RGB, where black to white is
        // about 1.73. Contrast with the cell alone would let two marks look alike.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                EXPECT_GT(std::hypot(marks[i].r - marks[j].r, marks[i].g - marks[j].g,
                                     marks[i].b - marks[j].b),
                          0.25f)
                    << fontColour << i << j;
        // A clue selected shows on the dark cells too, its letters still readable.
        tap(g.AllTextQuestionOrmek.front()->node());
        const Colour selected = g.AllTextQuestionOrmek.front()->TextHer.front()->image->colour;
        EXPECT_FALSE(same(selected, cell));
        EXPECT_GE(contrastOf(share.unmarkedLetterColour, selected), 3);
        // Tapped again so that no selection colour is left over: the next pass and the classic
        // check after the loop expect every letter cell in the plain cell colour.
        tap(g.AllTextQuestionOrmek.front()->node());
    }
    scene->themeButtons.at(0)->setupTheme(); // classic: white cells again
    for (grid::CareauxReponcesManager* r : g.AllTextReponceOrmek)
        EXPECT_TRUE(same(r->image->colour, Colour{1, 1, 1, 1}));
}

TEST_F(AppearanceTest, FontAndLetterColourChoicesAreTheNextRunsToo) {
    start();
    openAGrid();
    FontScripte* font = engine.find("Game/SettingsPanel/Card/Font2")->getComponent<FontScripte>();
    ColorsFontManager* colour =
        engine.find("Game/SettingsPanel/Card/FontColor3")->getComponent<ColorsFontManager>();
    // The handlers are called directly, so the settings panel need not be open.
    font->ShowFont();
    colour->ShowColor();
    EXPECT_EQ(settings->getInt(kKeyFont), 2);
    EXPECT_EQ(settings->getInt(kKeyFontColor), 3); // the single-r key
    EXPECT_FALSE(settings->hasKey("CurrentFontColorNumberr"));
    // The open grid changes at once, without being built again.
    for (grid::CareauxReponcesManager* r : scene->grid.grid->AllTextReponceOrmek)
        EXPECT_EQ(r->text->fontFamilies, look.fonts[2]);

    restart();
    EXPECT_EQ(d().CurrentFonts, look.fonts[2]);
    EXPECT_TRUE(same(d().CurrentFontReponceColor, look.fontColors[3]));
    EXPECT_EQ(scene->grid.demarage->CurrentFont, look.fonts[2]);
}

TEST_F(AppearanceTest, SingleColourButtonsStoreTheirOwnKey) {
    start();
    struct Case {
        const char* node;
        const char* key;
        int value;
    } cases[] = {{"Question5", kKeyQuestionColor, 5},
                 {"Background6", kKeyBackgroundColor, 6},
                 {"Fleche2", kKeyFlecheColor, 2}};
    // The digit in each node name is the index expected in the store. The colours are compared
    // only after all three presses, so a button that overwrote another's choice would be caught.
    for (const Case& c : cases) {
        Node* n = engine.find(std::string("Game/SettingsPanel/Card/") + c.node);
        ASSERT_NE(n, nullptr) << c.node;
        n->getComponent<ColorsChabakaManager>()->ShowColor();
        EXPECT_EQ(settings->getInt(c.key), c.value) << c.key;
    }
    EXPECT_TRUE(same(d().CurrentQuestionColor, clueColour(5)));
    EXPECT_TRUE(same(d().CurrentBackgroundColor, clueColour(6)));
    EXPECT_TRUE(same(d().CurrentFlechesColor, arrowColour(2)));
}

TEST_F(AppearanceTest, StoredIndexBeyondItsArrayFallsBackToTheFirst) {
    start();
    // Two indexes past the end and one below zero. They are written after the first start because
    // a first run stores its own defaults.
    ASSERT_TRUE(settings->setInt(kKeyQuestionColor, 99).ok());
    ASSERT_TRUE(settings->setInt(kKeyFont, 7).ok());
    ASSERT_TRUE(settings->setInt(kKeyFontColor, -2).ok());
    restart();
    EXPECT_EQ(d().CurrentQuestionColorNumber, 0);
    EXPECT_TRUE(same(d().CurrentQuestionColor, clueColour(0)));
    EXPECT_EQ(d().CurrentFonts, look.fonts[0]);
    EXPECT_TRUE(same(d().CurrentFontReponceColor, look.fontColors[0]));
}

TEST_F(AppearanceTest, SoundButtonTwiceComesBackAndTheNextRunReadsIt) {
    start();
    SoundManager& sound = *scene->sound;
    d().View_Hide_SettingPanel();
    engine.step(kFrame);
    // The flag is inverted: 0 is sound on, 1 is sound off. The On node shows while it is 0.
    EXPECT_EQ(PlayState::Sound(), 0);
    EXPECT_TRUE(sound.On->activeSelf());
    EXPECT_FALSE(sound.Off->activeSelf());
    tap(sound.node());
    EXPECT_EQ(PlayState::Sound(), 1);
    EXPECT_EQ(settings->getInt(kKeySound), 1);
    EXPECT_TRUE(sound.Off->activeSelf());
    EXPECT_FALSE(sound.On->activeSelf());
    tap(sound.node());
    EXPECT_EQ(PlayState::Sound(), 0);
    EXPECT_EQ(settings->getInt(kKeySound), 0);

    // Starts the next run silent, so that the toggle call below has something to change.
    ASSERT_TRUE(settings->setInt(kKeySound, 1).ok());
    restart();
    EXPECT_EQ(PlayState::Sound(), 1);
    // The toggle form: on is sound on.
    scene->sound->toggleChanged(true); // the new scene's button
    EXPECT_EQ(PlayState::Sound(), 0);
    EXPECT_EQ(settings->getInt(kKeySound), 0);
}

TEST_F(AppearanceTest, IosBuildStartsWithSoundOnWhateverIsStored) {
    start();
    ASSERT_TRUE(settings->setInt(kKeySound, 1).ok());
    // Set before the restart because the platform is looked at when the scene starts. The stored 1
    // is overruled for the run but stays in the settings.
    state->adsType = AdsType::Ios;
    restart();
    EXPECT_EQ(PlayState::Sound(), 0);
    EXPECT_EQ(settings->getInt(kKeySound), 1);
}

} // namespace
} // namespace chabaka::menus::test
