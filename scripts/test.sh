#!/usr/bin/env bash
# Builds everything and runs the whole test suite, with a CouchDB protocol peer
# (pouchdb-server) on a free loopback port for the store tests; in the normal
# pass the tests that talk to a server run again on a real CouchDB node and a
# three-node cluster (scripts/couchdb.sh), when a CouchDB can be had.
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

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
ctest_args=(--test-dir "$root/$dir" --output-on-failure -j "$(nproc)" --timeout 600)
[ "$mode" = --tsan ] && ctest_args+=(-L threaded)

# Servers started here, each stopped by its own PID on the way out.
pouch_pid="" couch_pid=""
cleanup() {
  [ -n "$pouch_pid" ] && "$root/scripts/pouchdb.sh" stop "$pouch_pid" >/dev/null 2>&1 || true
  [ -n "$couch_pid" ] && "$root/scripts/couchdb.sh" stop "$couch_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Tier 1: every test, the CouchDB ones against pouchdb-server (or the server
# CHABAKA_TEST_COUCHDB names).
if [ -z "${CHABAKA_TEST_COUCHDB:-}" ] && [ -x "$root/scripts/pouchdb.sh" ]; then
  if out=$("$root/scripts/pouchdb.sh" start); then
    read -r pouch_pid CHABAKA_TEST_COUCHDB <<<"$out"
    export CHABAKA_TEST_COUCHDB
    echo "pouchdb-server (pid $pouch_pid) at $CHABAKA_TEST_COUCHDB"
  else
    echo "pouchdb-server did not start; the CouchDB tests will say so" >&2
  fi
fi
failed=()
ran=()
again=()
# A failed run is tried once more with only its failed tests, one at a time:
# on a small busy machine a test can miss a deadline that it meets alone.
# What passes only then is named at the end; what fails again fails the pass.
run_tests() {
  local label=$1
  shift
  ctest "$@" && return 0
  local list="$root/$dir/Testing/Temporary/LastTestsFailed.log"
  [ -s "$list" ] || return 1
  local names
  names=$(cut -d: -f2- "$list" | paste -sd';' -)
  echo "run again, one at a time: $names" >&2
  if ctest --test-dir "$root/$dir" --output-on-failure --timeout 600 -j 1 --rerun-failed; then
    again+=("$label: $names")
    return 0
  fi
  return 1
}
run_tests "all tests" "${ctest_args[@]}" || failed+=("all tests")
if [ -n "$pouch_pid" ]; then ran+=("all tests with pouchdb-server"); else ran+=("all tests with the server at CHABAKA_TEST_COUCHDB"); fi
if [ -n "$pouch_pid" ]; then
  "$root/scripts/pouchdb.sh" stop "$pouch_pid" >/dev/null 2>&1 || true
  pouch_pid=""
fi

# Tiers 2 and 3, in the normal pass: the tests that talk to a server (named
# Couch*, or with the store parameter "couch") again on one real CouchDB node
# and on a three-node cluster, whose nodes the tests' clients are spread over.
# CHABAKA_TEST_TIERS chooses them ("node cluster", the default, for both;
# "node"; "cluster"; "" for none). Each tier's servers start once.
couch_tests='^Couch|/couch( |$)'
tiers=${CHABAKA_TEST_TIERS-node cluster}
[ "$mode" != normal ] && tiers=""
for tier in $tiers; do
  case "$tier" in
    node) nodes=1 kind=couchdb label="one CouchDB node" ;;
    cluster) nodes=3 kind=cluster label="a three-node CouchDB cluster" ;;
    *) echo "unknown tier $tier in CHABAKA_TEST_TIERS" >&2; failed+=("tier $tier"); continue ;;
  esac
  rc=0
  out=$("$root/scripts/couchdb.sh" start --nodes "$nodes") || rc=$?
  if [ $rc = 3 ]; then
    # No server on this machine at all: said loudly, not a failure of the code.
    echo "NO COUCHDB: the $label tier did not run (scripts/couchdb.sh says why above)" >&2
    continue
  elif [ $rc != 0 ]; then
    failed+=("$label (did not start)")
    continue
  fi
  urls=()
  while read -r pid url; do
    [ -z "$couch_pid" ] && couch_pid=$pid
    urls+=("$url")
  done <<<"$out"
  echo "$label (pid $couch_pid) at 127.0.0.1:${urls[0]##*:}"
  # The fault tests start and kill servers of their own: alone, after the
  # others, so that no other test's servers compete with their restarts.
  alone='^CouchClusterFaultTest|^CouchFault\.'
  CHABAKA_TEST_COUCHDB=${urls[0]} CHABAKA_TEST_COUCHDB_NODES="${urls[*]}" CHABAKA_TEST_COUCHDB_KIND=$kind \
    run_tests "$label" "${ctest_args[@]}" -R "$couch_tests" -E "$alone" || failed+=("$label")
  CHABAKA_TEST_COUCHDB=${urls[0]} CHABAKA_TEST_COUCHDB_NODES="${urls[*]}" CHABAKA_TEST_COUCHDB_KIND=$kind \
    run_tests "$label (fault tests)" "${ctest_args[@]}" -j 1 -R "$alone" || failed+=("$label (fault tests)")
  ran+=("the CouchDB tests on $label")
  "$root/scripts/couchdb.sh" stop "$couch_pid" >/dev/null 2>&1 || true
  couch_pid=""
done

echo "tiers run: $(IFS=';'; echo "${ran[*]}")"
if [ ${#again[@]} -gt 0 ]; then
  echo "FLAKY: passed only when run again alone: $(IFS='|'; echo "${again[*]}")" >&2
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: $(IFS=';'; echo "${failed[*]}")" >&2
  exit 1
fi
