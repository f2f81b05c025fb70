/*
 * Builds one grid at each of four sizes with a fixed seed, requires each build to succeed with no
 * faults reported by findGridFaults, and prints the time and cell counts for reading only, since
 * no expectation depends on them.
 */
#include "grid/content/Constructor.h"

#include "grid/content/Validator.h"
#include "platform/device/Log.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace chabaka;
using namespace chabaka::content;

namespace {

const Dictionary& dictionary() {
    static const Dictionary d = [] {
        log::setEcho(false);
        auto loaded = loadCheckedDictionary(defaultDictionaryFolder());
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        // EXPECT_TRUE does not leave the lambda, so a failed load continues with an empty
        // dictionary instead of dereferencing a result that holds none.
        return loaded.ok() ? *loaded : Dictionary{};
    }();
    return d;
}

} // namespace

TEST(Constructor, BuildsValidGridsOfEachSize) {
    for (auto [w, h] : {std::pair{7, 9}, {8, 10}, {9, 12}, {10, 13}}) {
        BuildOptions o;
        o.columns = w, o.rows = h, o.seed = 5, o.difficulty = 3;
        auto t0 = std::chrono::steady_clock::now();
        auto g = buildGrid(dictionary(), o);
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        // Fatal on purpose: the lines below dereference g.
        ASSERT_TRUE(g.ok()) << w << "x" << h << ": " << g.error();
        auto st = gridStats(*g);
        std::printf("%dx%d: %.1f ms, %d letters, %d crossed, %d fillers, %zu clues\n", w, h, ms,
                    st.letterCells, st.crossedCells, st.fillerCells, g->Question.size());
        EXPECT_TRUE(findGridFaults(*g, "g").empty());
    }
}
