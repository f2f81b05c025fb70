#!/usr/bin/env bash
# The example scripts of the README still play through: a first start, a
# whole stage solved on the keyboard up to the unlock of the next one, the
# last stage of level 1 finished through the stage list up to level 2, an
# error report that the operator tool then lists, and two players racing in
# one room.
set -u
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
admin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
failures=0
for example in fresh-start play-first-stage finish-level-1 report-an-error; do
  mkdir -p "$work/$example/docs" "$work/$example/data"
  # An example may start from saved progress of its own.
  if [ -d "$repo/examples/$example" ]; then
    cp "$repo/examples/$example"/* "$work/$example/data/"
  fi
  # Pictures go to docs/ under the working folder, never into the repository.
  if (cd "$work/$example" && "$game" --data-dir "$work/$example/data" \
        --script "$repo/examples/$example.txt" >/dev/null 2>"$work/$example.err"); then
    echo "ok   $example"
  else
    echo "FAIL $example: $(tail -n 1 "$work/$example.err")"
    failures=$((failures + 1))
  fi
  if [ "$example" = report-an-error ]; then
    if "$admin" errors list 2>/dev/null | grep -q $'clue=0_1_5\temail=\t.*// Question: '; then
      echo "ok   the report is listed"
    else
      echo "FAIL the report is not under Error"
      failures=$((failures + 1))
    fi
  fi
  rm -rf "$XDG_DATA_HOME"
done
# Two players race in one room: two processes on one embedded store.
if "$repo/examples/room-race.sh" "$game" "$admin" "$work/room" >"$work/room.out" 2>&1 &&
   [ -s "$work/room/docs/room-winner.png" ] && [ -s "$work/room/docs/room-loser.png" ]; then
  echo "ok   room-race"
else
  echo "FAIL room-race: $(tail -n 2 "$work/room.out")"
  failures=$((failures + 1))
fi
[ -s "$work/play-first-stage/docs/play-unlocked.png" ] || { echo "FAIL no unlock picture"; failures=$((failures + 1)); }
[ -s "$work/finish-level-1/docs/level-2.png" ] || { echo "FAIL no level 2 picture"; failures=$((failures + 1)); }
exit $failures
