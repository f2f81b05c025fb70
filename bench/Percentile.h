// The p-th share (0 to 1) of a benchmark's samples, to the nearest rank; 0
// when there are none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace chabaka::bench {

inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace chabaka::bench
