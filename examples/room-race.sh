#!/usr/bin/env bash
# Two players race in one room: two game processes (two profiles) on one
# embedded store, each driven by its script. In windows when there is a
# display (xvfb-run examples/room-race.sh), headless otherwise. Pictures go to
# OUT/docs (default: a temporary folder).
#   examples/room-race.sh [build/chabaka [build/chabaka-admin [OUT]]]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$repo/build/chabaka}")
admin=$(realpath "${2:-$repo/build/chabaka-admin}")
out=${3:-$(mktemp -d)}
mkdir -p "$out/docs"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
store="sqlite:$work/cloud.sqlite"
"$admin" --db "$store" import-content "$repo/examples/room-content.json" >/dev/null
window=()
[ -n "${DISPLAY:-}" ] && window=(--window)
run() {
  (cd "$out" && "$game" --db "$store" --profile "$1" --data-dir "$work/$1" "${window[@]}" \
      --script "$repo/examples/room-$1.txt" >"$work/$1.out" 2>"$work/$1.err")
}
run alice &
alice=$!
run bob &
bob=$!
status=0
wait $alice || { echo "alice: $(tail -n 1 "$work/alice.err")" >&2; status=1; }
wait $bob || { echo "bob: $(tail -n 1 "$work/bob.err")" >&2; status=1; }
[ $status = 0 ] && echo "the race played through; pictures in $out/docs"
exit $status
