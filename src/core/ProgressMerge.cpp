/*
 * Merges two stored revisions directly as JSON, without going through the PlayerData records.
 * Levels and then grids are turned into maps keyed by index, matched by index, and written back as
 * arrays. Where both sides have a grid, completeness ranks the two records and the higher one is
 * taken whole. The inputs are not modified.
 */
#include "core/ProgressMerge.h"

#include "platform/device/Log.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

namespace chabaka {

using OrderedJson = nlohmann::ordered_json;

namespace {

// A stored list read back: an array, or an object keyed by index (a list
// with holes). nullopt for anything else.
std::optional<std::map<long long, OrderedJson>> byIndex(const OrderedJson& list) {
    std::map<long long, OrderedJson> out;
    if (list.is_array()) {
        // Nulls are dropped so that a hole counts as missing and the other revision's entry can
        // fill it.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i].is_null())
                out[static_cast<long long>(i)] = list[i];
        return out;
    }
    if (!list.is_object())
        return std::nullopt;
    for (auto it = list.begin(); it != list.end(); ++it) {
        long long index = 0;
        const std::string& key = it.key();
        auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key must be a non-negative number: "12" is index 12, while "12a" or "-1"
        // rejects the entire object, not just that entry.
        if (ec != std::errc() || p != key.data() + key.size() || index < 0)
            return std::nullopt;
        out[index] = it.value();
    }
    return out;
}

// Relies on the map's ascending order. Gaps become null so that each entry keeps its index:
// entries 0 and 3 give [a, null, null, b].
OrderedJson asList(const std::map<long long, OrderedJson>& entries) {
    OrderedJson list = OrderedJson::array();
    for (const auto& [i, v] : entries) {
        while (static_cast<long long>(list.size()) < i)
            list.push_back(nullptr);
        list.push_back(v);
    }
    return list;
}

// How far a grid's record has come; a malformed one comes last.
std::tuple<bool, long long, long long> completeness(const OrderedJson& grid) {
    // Tuples compare from left to right, so this false ranks below any object, even one with no
    // letters. Between objects, (true, 5, 9) beats (true, 5, 7).
    if (!grid.is_object())
        return {false, 0, 0};
    const auto right = grid.find("TotalCorrectCharacters");
    const long long rightCount =
        right != grid.end() && right->is_number_integer() ? right->get<long long>() : 0;
    long long typed = 0;
    if (const auto saved = grid.find("CharactersSaved"); saved != grid.end()) {
        if (auto letters = byIndex(*saved))
            for (const auto& [i, letter] : *letters)
                typed += letter.is_string() && !letter.get<std::string>().empty();
    }
    return {true, rightCount, typed};
}

OrderedJson mergeLevel(const OrderedJson& kept, const OrderedJson& other) {
    const auto grids = [](const OrderedJson& level) {
        return level.is_object() && level.contains("chabakaInfos")
                   ? byIndex(level["chabakaInfos"])
                   : std::optional<std::map<long long, OrderedJson>>{};
    };
    auto a = grids(kept);
    const auto b = grids(other);
    // Testing the other side first means that kept is returned when neither level has a readable
    // grid list.
    if (!b)
        return kept;
    if (!a)
        return other;
    for (const auto& [i, grid] : *b) {
        auto it = a->find(i);
        // The comparison is strict, so a tie leaves the kept record in place.
        if (it == a->end() || completeness(grid) > completeness(it->second))
            (*a)[i] = grid;
    }
    // Starting from kept preserves its other fields; only the grid list is replaced.
    OrderedJson out = kept;
    out["chabakaInfos"] = asList(*a);
    return out;
}

} // namespace

OrderedJson mergeProgressRevisions(const OrderedJson& kept, const OrderedJson& other) {
    auto a = byIndex(kept);
    const auto b = byIndex(other);
    if (!b) {
        log::error("progress merge: a revision that is not a list of levels left out");
        return kept;
    }
    if (!a) {
        log::error("progress merge: a revision that is not a list of levels left out");
        return other;
    }
    for (const auto& [i, level] : *b) {
        auto it = a->find(i);
        if (it == a->end())
            (*a)[i] = level;
        else
            it->second = mergeLevel(it->second, level);
    }
    // The result is an array even when both revisions were stored as objects keyed by index.
    return asList(*a);
}

} // namespace chabaka
