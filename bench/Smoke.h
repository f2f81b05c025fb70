// Benchmarks run in two ways: measured, with the counts they give, or as a
// smoke run (CHABAKA_BENCH_SMOKE=1, as ctest runs them), one short iteration
// each, so that a benchmark that breaks fails the tests. A smoke run judges
// no figure.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

namespace chabaka::bench {

inline bool smokeRun() {
    const char* v = std::getenv("CHABAKA_BENCH_SMOKE");
    return v && *v && std::string(v) != "0";
}

// For ->Iterations(): the count asked for, one in a smoke run.
inline int iterations(int n) {
    return smokeRun() ? 1 : n;
}

// For ->MinTime(): the time asked for, next to nothing in a smoke run.
inline double minTime(double seconds) {
    return smokeRun() ? 1e-6 : seconds;
}

inline bool inCi() {
    const char* ci = std::getenv("CHABAKA_CI");
    return ci && std::string(ci) == "1";
}

// A benchmark that cannot run on this machine (no display, no CouchDB peer)
// says so in its label and times nothing; an error would fail the smoke run.
// Only for benchmarks with a fixed iteration count: the empty loop is free.
inline void skipHere(benchmark::State& st, const std::string& why) {
    st.SetLabel("skipped: " + why);
    for (auto _ : st) {
    }
}

// A benchmark that needs a CouchDB peer and has none: an error in CI, where
// the peer must be there, skipped elsewhere.
inline void noCouchPeer(benchmark::State& st, const std::string& why) {
    if (inCi())
        st.SkipWithError(why.c_str());
    else
        skipHere(st, why);
}

// The CouchDB peer named by CHABAKA_TEST_COUCHDB, or empty after noCouchPeer.
inline std::string couchPeer(benchmark::State& st) {
    const char* url = std::getenv("CHABAKA_TEST_COUCHDB");
    if (url && *url)
        return url;
    noCouchPeer(st, "CHABAKA_TEST_COUCHDB is not set (scripts/pouchdb.sh start gives a peer)");
    return {};
}

// A database prefix of this run on the peer: one peer serves a whole test
// pass, and process ids come round again within one.
inline std::string runPrefix(const std::string& stem) {
    static const unsigned tag = std::random_device{}();
    return stem + std::to_string(tag) + "r";
}

} // namespace chabaka::bench
