// The committed sample content: valid, shaped as the levels need, and what
// the generator builds.
#include "content/ClueFit.h"
#include "content/Constructor.h"
#include "content/SampleContent.h"
#include "content/Statistics.h"
#include "content/Validator.h"
#include "core/Json.h"
#include "platform/device/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace chabaka;
using namespace chabaka::content;

namespace {

// The least a level's mean answer difficulty rises over the level before.
constexpr double kDifficultyStep = 0.15;

// Loaded on the first call and shared by the tests after it. If loading fails, that first caller
// records the failure and the tests go on with an empty dictionary.
const Dictionary& dictionary() {
    static const Dictionary d = [] {
        log::setEcho(false);
        auto loaded = loadCheckedDictionary(defaultDictionaryFolder());
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return loaded.ok() ? *loaded : Dictionary{};
    }();
    return d;
}

// Parsed once and handed out as const, so a test that wants to change the content must copy it
// first.
const ChabakaData& sample() {
    static const ChabakaData data = [] {
        std::ifstream in(std::filesystem::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json");
        std::stringstream s;
        s << in.rdbuf();
        auto parsed = fromJsonText<ChabakaData>(s.str());
        EXPECT_TRUE(parsed.ok()) << parsed.error();
        return parsed.ok() ? *parsed : ChabakaData{};
    }();
    return data;
}

} // namespace

TEST(SampleContent, IsValidAndShapedForTheLevels) {
    log::setEcho(false);
    const auto& data = sample();
    auto st = validateContent(data);
    // Cuts the message short, since the error text can list faults from hundreds of grids.
    ASSERT_TRUE(st.ok()) << st.error().substr(0, 2000);
    // The loop and the indexing below rely on exactly seven levels.
    ASSERT_EQ(data.level.size(), 7u);
    for (size_t l = 0; l < 7; ++l)
        EXPECT_EQ(data.level[l].chabaka.size(), l < 6 ? 101u : 40u) << "level " << l;
    const auto& first = data.level[0].chabaka.front();
    const auto& last = data.level[6].chabaka.back();
    // Packs width and height into one number: 709 is 7 wide and 9 high, and 1013 below is 10 wide
    // and 13 high.
    EXPECT_EQ(first.HorizontalCareaux * 100 + first.VerticalCareaux, 709);
    EXPECT_EQ(last.HorizontalCareaux * 100 + last.VerticalCareaux, 1013);
    // Carried over from one level to the next, so the area may stay equal but must not shrink
    // anywhere between the first grid's 63 cells and the last grid's 130.
    int previousArea = 0;
    for (const auto& level : data.level) {
        for (const auto& g : level.chabaka) {
            const int area = g.HorizontalCareaux * g.VerticalCareaux;
            EXPECT_GE(area, previousArea) << "grid " << g.Number;
            previousArea = area;
        }
    }
}

TEST(SampleContent, IsDenselyCrossedWithFewFillersAndSomePictures) {
    auto stats = contentStats(sample());
    EXPECT_GE(stats.crossedShare, 0.95);
    EXPECT_LE(stats.worstFillerShare, 0.05);
    EXPECT_GE(stats.pictures, 20);
}

// The figures of the content README: variety within each level and
// difficulty rising from one level to the next.
TEST(SampleContent, LevelsAreVariedAndHarderOneAfterTheOther) {
    const auto levels = contentLevelStats(sample(), dictionary());
    ASSERT_EQ(levels.size(), 7u);
    for (size_t l = 0; l < levels.size(); ++l) {
        const auto& s = levels[l];
        SCOPED_TRACE("level " + std::to_string(l));
        EXPECT_EQ(s.unknownAnswers, 0);
        ASSERT_FALSE(s.mostRepeated.empty());
        EXPECT_LE(s.mostRepeated.front().second * 10, s.grids) << s.mostRepeated.front().first;
        EXPECT_LE(s.shareOfAnswers(2, 2), 0.15);
        if (l >= 1) {
            EXPECT_GE(s.shareOfAnswers(6, kMaxAnswerLetters), 0.10);
            EXPECT_GE(s.meanDifficulty, levels[l - 1].meanDifficulty + kDifficultyStep);
        }
        if (l < 4) {
            EXPECT_EQ(s.rareAnswers, 0) << "the rarest words wait for level 4";
        }
        if (l + 2 >= levels.size()) {
            EXPECT_EQ(s.easyAnswers, 0) << "the last two levels leave the easy words out";
        }
        // The first level fills with the plainest words only, and fewer words
        // cross less densely.
        EXPECT_GE(s.crossedShare(), l == 0 ? 0.93 : 0.95);
    }
}

// Every clue is drawn whole in its cell at its grid's width in the default
// window, none gives an answer of its grid away, no clue is shown for its
// answer in more than 2 % of the grids, and the easy levels show a plain clue
// wherever the entry has one left to show.
TEST(SampleContent, CluesFitGiveNothingAwayAndVary) {
    const auto figures = contentFigures(sample());
    EXPECT_EQ(figures.cluesCut, 0) << formatContentFigures(figures);
    EXPECT_EQ(figures.giveaways, 0) << formatContentFigures(figures);
    EXPECT_EQ(figures.oftenWithOneClue, 0) << formatContentFigures(figures);
    const auto options = sampleContentOptions();
    EXPECT_LE(figures.mostRepeatedPairGrids, maxPairGrids(options));
    EXPECT_LE(maxPairGrids(options) * 50, figures.grids);

    std::map<std::string, const DictEntry*> entries;
    for (const auto& e : dictionary().entries)
        entries[e.answer] = &e;
    ClueFitter fitter;
    // Grids showing each clue/answer pair so far, in build order.
    std::map<std::pair<std::string, std::string>, int> shown;
    for (size_t l = 0; l < sample().level.size(); ++l) {
        for (const auto& g : sample().level[l].chabaka) {
            std::vector<int> parts;
            for (const auto& code : g.TypeCareau) {
                const int n = code == "A" ? 1 : code == "B" ? 2 : code == "C" ? 3 : 0;
                parts.insert(parts.end(), static_cast<size_t>(n), n);
            }
            for (size_t j = 0; j < g.Question.size(); ++j) {
                const std::string& q = g.Question[j];
                if (options.levels[l].targetDifficulty > 2 || !isGrammaticalClue(q))
                    continue;
                // A grammatical clue only where every plain one names an
                // answer of the grid, is not drawn whole, or is shown enough.
                for (const auto& other : entries.at(g.Answer[j])->clues) {
                    bool usable = !isGrammaticalClue(other) &&
                                  fitter.fits(other, g.HorizontalCareaux, parts.at(j)) &&
                                  shown[{other, g.Answer[j]}] < maxPairGrids(options);
                    for (const auto& a : g.Answer)
                        usable = usable && !clueNamesAnswer(other, a);
                    EXPECT_FALSE(usable) << "grid " << g.Number << ": " << q << " for " << other;
                }
            }
            for (size_t j = 0; j < g.Question.size(); ++j)
                ++shown[{g.Question[j], g.Answer[j]}];
        }
    }
    EXPECT_GT(figures.clues, 20000);
}

TEST(SampleContent, IsWhatTheGeneratorBuilds) {
    const auto options = sampleContentOptions();
    // A level's first grid is built as the whole level builds it: one of
    // the first and of the last level, since fitting every clue makes each
    // build slow and this runs under the sanitizers too.
    constexpr size_t kGrids = 1;
    for (int l : {0, 6}) {
        auto level = buildLevel(dictionary(), options, l, kGrids, &sample());
        ASSERT_TRUE(level.ok()) << level.error();
        ASSERT_EQ(level->chabaka.size(), kGrids);
        for (size_t k = 0; k < kGrids; ++k)
            EXPECT_EQ(toJsonText(level->chabaka[k]), toJsonText(sample().level[l].chabaka[k]))
                << "level " << l << " grid " << k
                << ": run chabaka-content-sample to rebuild the sample content";
    }
}

TEST(SampleContent, PictureUrlsCanPointAtTheFileStore) {
    // A copy, because the URLs are overwritten and the shared sample must stay as loaded.
    ChabakaData data = sample();
    setPictureUrls(data,
                   [](std::string_view name) { return "file:///store/" + std::string(name); });
    int pictures = 0;
    for (const auto& level : data.level) {
        for (const auto& g : level.chabaka) {
            // The url and PhotosNames entries at the same index belong to the same picture.
            for (size_t k = 0; k < g.url.size(); ++k, ++pictures)
                EXPECT_EQ(g.url[k], "file:///store/" + pictureCacheName(g.PhotosNames[k]));
        }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(validateContent(data).ok());
}
