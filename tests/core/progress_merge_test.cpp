// The merge of two conflicting revisions of a player's progress.
#include "core/ProgressMerge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chabaka {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Runs pairs of JSON revisions through mergeProgressRevisions and compares each outcome with an
// expected document. Levels and grids are paired by position, so progress made in different grids
// survives from both sides. The table goes from plain differences in progress to revisions whose
// shape is broken, and each outcome is then merged a second time to see that it holds.
TEST(ProgressMerge, PerGridTheMoreCompleteCopy) {
    struct Case {
        const char* what;
        const char* kept;
        const char* other;
        const char* merged;
    };
    // Where both counts are 1, the typed letters decide: ["a",""] holds one and ["a","b"] two, so
    // the second copy is kept. In the last case the object key "2" means index 2; neither side has
    // index 1, so a null fills it and the count of 4 stays in third place.
    const std::vector<Case> cases = {
        {"each device played another grid",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":5},{"TotalCorrectCharacters":0}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":0},{"TotalCorrectCharacters":7}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":5},{"TotalCorrectCharacters":7}]}])"},
        {"equal counts: more letters typed",
         R"([{"chabakaInfos":[{"CharactersSaved":["a",""],"TotalCorrectCharacters":1}]}])",
         R"([{"chabakaInfos":[{"CharactersSaved":["a","b"],"TotalCorrectCharacters":1}]}])",
         R"([{"chabakaInfos":[{"CharactersSaved":["a","b"],"TotalCorrectCharacters":1}]}])"},
        {"a level only one revision has", R"([{"chabakaInfos":[{"TotalCorrectCharacters":1}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":0}]},{"chabakaInfos":[{"TotalCorrectCharacters":2}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":1}]},{"chabakaInfos":[{"TotalCorrectCharacters":2}]}])"},
        {"a malformed grid record loses to a usable one", R"([{"chabakaInfos":["broken"]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":0}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":0}]}])"},
        {"a malformed level is left out", R"([{"chabakaInfos":[{"TotalCorrectCharacters":3}]}])",
         R"([{"chabakaInfos":7}])", R"([{"chabakaInfos":[{"TotalCorrectCharacters":3}]}])"},
        {"a revision that is not a list of levels is left out", R"({"levels":"x"})",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":3}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":3}]}])"},
        {"a list with holes, kept as an object by index",
         R"({"0":{"chabakaInfos":{"2":{"TotalCorrectCharacters":4}}}})",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":1}]}])",
         R"([{"chabakaInfos":[{"TotalCorrectCharacters":1},null,{"TotalCorrectCharacters":4}]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrderedJson kept = OrderedJson::parse(c.kept), other = OrderedJson::parse(c.other);
        const OrderedJson merged = mergeProgressRevisions(kept, other);
        // Key order counts here, because ordered_json compares objects in insertion order.
        EXPECT_EQ(merged, OrderedJson::parse(c.merged));
        // Merging the outcome with the same revision again must change nothing: 5 still beats 0,
        // and 7 meets 7.
        EXPECT_EQ(mergeProgressRevisions(merged, other), merged);
    }
}

} // namespace
} // namespace chabaka
