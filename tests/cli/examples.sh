#!/usr/bin/env bash
# The example scripts of the README still play through: a first start, and a
# whole stage solved on the keyboard up to the unlock of the next one.
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
failures=0
for example in fresh-start play-first-stage; do
  mkdir -p "$work/$example/docs"
  # Pictures go to docs/ under the working folder, never into the repository.
  if (cd "$work/$example" && "$game" --data-dir "$work/$example/data" \
        --script "$repo/examples/$example.txt" >/dev/null 2>"$work/$example.err"); then
    echo "ok   $example"
  else
    echo "FAIL $example: $(tail -n 1 "$work/$example.err")"
    failures=$((failures + 1))
  fi
  rm -rf "$XDG_DATA_HOME"
done
[ -s "$work/play-first-stage/docs/play-unlocked.png" ] || { echo "FAIL no unlock picture"; failures=$((failures + 1)); }
exit $failures
