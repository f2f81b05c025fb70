#!/usr/bin/env bash
# Builds everything and runs the whole test suite, with a CouchDB protocol peer
# (pouchdb-server) on a free loopback port for the store tests.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/, threaded tests only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-normal}
"$root/scripts/deps.sh"

case "$mode" in
  normal)     dir=build;      flags=() ;;
  --sanitize) dir=build-asan; flags=(-DCHABAKA_SANITIZE=ON -DCHABAKA_BENCH=OFF) ;;
  --tsan)     dir=build-tsan; flags=(-DCHABAKA_TSAN=ON -DCHABAKA_BENCH=OFF) ;;
  *) echo "usage: $0 [--sanitize|--tsan]" >&2; exit 2 ;;
esac

# Line tables are enough for stack traces and cost far less to build than full
# debug information; the sanitizers are checked at -O1, as they recommend.
opt="-O2 -g1 -DNDEBUG"
[ "$mode" != normal ] && opt="-O1 -g1 -DNDEBUG"
# ccache, where installed, makes a rebuild after a branch switch cheap.
command -v ccache >/dev/null && flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt" "${flags[@]}" >/dev/null
# The ThreadSanitizer pass builds only the suites it runs.
targets=()
[ "$mode" = --tsan ] && targets=(--target threaded_tests)
cmake --build "$root/$dir" -j "$(nproc)" "${targets[@]}"

# The CouchDB peer; its address reaches the tests through the environment.
pouch_pid=""
if [ -z "${CHABAKA_TEST_COUCHDB:-}" ] && [ -x "$root/scripts/pouchdb.sh" ]; then
  if out=$("$root/scripts/pouchdb.sh" start); then
    read -r pouch_pid CHABAKA_TEST_COUCHDB <<<"$out"
    export CHABAKA_TEST_COUCHDB
    echo "pouchdb-server (pid $pouch_pid) at $CHABAKA_TEST_COUCHDB"
  else
    echo "pouchdb-server did not start; the CouchDB tests will say so" >&2
  fi
fi
cleanup() { [ -n "$pouch_pid" ] && kill "$pouch_pid" 2>/dev/null || true; }
trap cleanup EXIT

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
ctest_args=(--test-dir "$root/$dir" --output-on-failure -j "$(nproc)" --timeout 600)
[ "$mode" = --tsan ] && ctest_args+=(-L threaded)
ctest "${ctest_args[@]}"
