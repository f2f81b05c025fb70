#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) in build-fuzz/ and runs
# each on its seed corpus from fuzz/corpus/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default 30 s each, every target
# FUZZ_JOBS targets run at a time (default 2). A crash, leak, sanitizer report,
# out-of-memory or hang fails the run (exit 1); the input that did it is kept in
# build-fuzz/artifacts/<target>/ and the log in build-fuzz/logs/<target>.log.
# New inputs the runs find go to build-fuzz/corpus/<target>/, not the repo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
jobs=${FUZZ_JOBS:-2}
build=$root/build-fuzz
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;; esac
"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCHABAKA_FUZZ=ON -DCHABAKA_BENCH=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$jobs}" --target chabaka_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for seeds in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
mkdir -p "$build/logs"

run_one() {
  local t=$1 extra=()
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  case "$t" in
    script) extra=(-dict="$root/fuzz/script.dict" -max_len=2048) ;;
    avatar | png_header) extra=(-max_len=65536) ;;
    *) extra=(-dict="$root/fuzz/json.dict" -max_len=16384) ;;
  esac
  if ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=0 \
     LSAN_OPTIONS=suppressions="$root/fuzz/lsan.supp" \
     UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$build/fuzz/fuzz_$t" "$build/corpus/$t" "$root/fuzz/corpus/$t" "${extra[@]}" \
       -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$t/" >"$build/logs/$t.log" 2>&1; then
    echo "ok   $t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$') runs," \
         "$(grep -E '^#[0-9]+' "$build/logs/$t.log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*')"
  else
    echo "FAIL $t: see $build/logs/$t.log"
    grep -E 'ERROR|SUMMARY|broken|runtime error' "$build/logs/$t.log" | head -5 | sed 's/^/     /'
    return 1
  fi
}
export -f run_one
export build root seconds

if ! printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}; then
  exit 1
fi
