// The committed sample content: valid, shaped as the levels need, and what
// the generator builds.
#include "content/Constructor.h"
#include "content/SampleContent.h"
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
    ASSERT_TRUE(st.ok()) << st.error().substr(0, 2000);
    ASSERT_EQ(data.level.size(), 7u);
    for (size_t l = 0; l < 7; ++l)
        EXPECT_EQ(data.level[l].chabaka.size(), l < 6 ? 101u : 40u) << "level " << l;
    const auto& first = data.level[0].chabaka.front();
    const auto& last = data.level[6].chabaka.back();
    EXPECT_EQ(first.HorizontalCareaux * 100 + first.VerticalCareaux, 709);
    EXPECT_EQ(last.HorizontalCareaux * 100 + last.VerticalCareaux, 1013);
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
    EXPECT_GE(stats.crossedShare, 0.85);
    EXPECT_LE(stats.worstFillerShare, 0.05);
    EXPECT_GE(stats.pictures, 20);
    std::printf("crossed %.1f %%, worst filler share %.1f %%, %d pictures\n",
                stats.crossedShare * 100, stats.worstFillerShare * 100, stats.pictures);
}

TEST(SampleContent, DifficultyRisesWithTheLevel) {
    auto dict = loadDictionary(defaultDictionaryFolder());
    ASSERT_TRUE(dict.ok());
    std::map<std::string, int> difficulty;
    for (const auto& e : dict->entries)
        difficulty[e.answer] = e.difficulty;
    const auto plan = sampleContentOptions().levels;
    std::vector<double> mean;
    for (const auto& level : sample().level) {
        double sum = 0;
        int n = 0;
        for (const auto& g : level.chabaka) {
            for (const auto& a : g.Answer) {
                ASSERT_TRUE(difficulty.count(a)) << a;
                sum += difficulty[a], ++n;
            }
        }
        mean.push_back(sum / n);
    }
    for (size_t l = 1; l < mean.size(); ++l) {
        if (plan[l].difficulty > plan[l - 1].difficulty)
            EXPECT_GT(mean[l], mean[l - 1]) << "level " << l;
        else
            EXPECT_GT(mean[l], mean[l - 1] - 0.1) << "level " << l;
    }
    EXPECT_GT(mean.back(), mean.front() + 0.5);
}

TEST(SampleContent, IsWhatTheGeneratorBuilds) {
    auto dict = loadCheckedDictionary(defaultDictionaryFolder());
    ASSERT_TRUE(dict.ok());
    const auto options = sampleContentOptions();
    for (auto [l, k] : {std::pair{0, 0}, {2, 8}, {6, 39}}) {
        auto g = buildGrid(*dict, contentGridOptions(options, l, k));
        ASSERT_TRUE(g.ok()) << g.error();
        EXPECT_EQ(toJsonText(*g), toJsonText(sample().level[l].chabaka[k]))
            << "level " << l << " grid " << k
            << ": run chabaka-content-sample to rebuild the sample content";
    }
}

TEST(SampleContent, PictureUrlsCanPointAtTheFileStore) {
    ChabakaData data = sample();
    setPictureUrls(data,
                   [](std::string_view name) { return "file:///store/" + std::string(name); });
    int pictures = 0;
    for (const auto& level : data.level) {
        for (const auto& g : level.chabaka) {
            for (size_t k = 0; k < g.url.size(); ++k, ++pictures)
                EXPECT_EQ(g.url[k], "file:///store/" + pictureCacheName(g.PhotosNames[k]));
        }
    }
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(validateContent(data).ok());
}
