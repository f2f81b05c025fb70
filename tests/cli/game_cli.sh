#!/usr/bin/env bash
# The game's command line as a user runs it: scripted replay, node listing,
# headless screenshot, the no-display message.
set -u
game=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
failures=0
check() { # name, condition result
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

"$game" --data-dir "$work/d" --list-nodes >"$work/nodes" 2>/dev/null
grep -qx 'Canvas/Account/Play' "$work/nodes"
check "list-nodes prints node paths" $?

cat >"$work/pass.txt" <<'S'
# the account screen, then play: the loader takes the player to the game scene
wait 0.5
expect-active Canvas/Account/Play
shot SHOT
tap Canvas/Account/Play
wait-active 120 Game/Menu/Buttons/Play
S
sed -i "s|SHOT|$work/shot.png|" "$work/pass.txt"
"$game" --data-dir "$work/d" --script "$work/pass.txt" >/dev/null 2>"$work/err"
check "a passing script exits 0" $?
grep -q 'Scene loaded: Game' "$work/d/chabaka.log"
check "play leads through the loader to the game scene" $?
[ -s "$work/shot.png" ] && head -c 8 "$work/shot.png" | grep -q PNG
check "shot writes a PNG" $?

printf 'wait 0.5\nexpect-active Canvas/Nowhere\nwait 1\n' >"$work/fail.txt"
"$game" --data-dir "$work/d" --script "$work/fail.txt" >/dev/null 2>"$work/err"
rc=$?
[ $rc -ne 0 ] && grep -q 'step 2' "$work/err" && grep -q 'expect-active Canvas/Nowhere' "$work/err"
check "a failing script names its first failing step" $?

"$game" --data-dir "$work/d" --screenshot "$work/s.png" --frames 3 2>/dev/null
[ -s "$work/s.png" ]
check "screenshot without a display" $?

out=$("$game" --data-dir "$work/d" 2>&1)
rc=$?
[ $rc -ne 0 ] && [ "$(printf '%s\n' "$out" | grep -c 'xvfb-run')" -eq 1 ] && printf '%s' "$out" | grep -q -- '--screenshot'
check "no display: one clear line naming xvfb-run and --screenshot" $?
XDG_DATA_HOME=$work/untouched "$game" --data-dir "$work/never" >/dev/null 2>&1
[ ! -e "$work/never" ] && [ ! -e "$work/untouched" ]
check "no display: found before the data folder and the store are made" $?
"$game" --data-dir "$work/d" --screenshot "$work/quiet.png" --frames 3 2>"$work/quiet"
! grep -q '^\[debug\]' "$work/quiet" && grep -q '^\[debug\]' "$work/d/chabaka.log"
check "the terminal gets no debug lines unless --verbose; the log file keeps them" $?
"$game" --data-dir "$work/d" --verbose --screenshot "$work/quiet.png" --frames 3 2>"$work/loud"
grep -q '^\[debug\]' "$work/loud"
check "--verbose shows the debug lines" $?

# Exit codes: 2 for a mistake in the command line (found before the data
# folder is touched), 1 for a run that could not do its job.
# code NAME WANTED-EXIT STDERR-TEXT args...
code() {
  local name=$1 want=$2 text=$3
  shift 3
  "$game" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  [ $rc -eq "$want" ] && { [ -z "$text" ] || grep -q -- "$text" "$work/err"; }
  check "$name: exit $rc (wanted $want)" $?
  [ $rc -eq "$want" ] || sed 's/^/     /' "$work/err" | head -5
}
fresh=$work/fresh
mkdir -p "$work/a-folder"
head -c 4096 /dev/urandom >"$work/corrupt.sqlite"
code "unknown option" 2 'unknown option "--bogus"' --data-dir "$fresh" --bogus
code "bad --db address" 2 '--db: not a database address' --data-dir "$fresh" --db bogus:x
code "--db sqlite: without a file" 2 '--db' --data-dir "$fresh" --db sqlite:
code "bad option value" 2 '--size' --data-dir "$fresh" --size 10
code "--frames without --screenshot" 2 '--frames goes with --screenshot' --data-dir "$fresh" --frames 3
code "--grid without --level" 2 '--grid needs --level' --data-dir "$fresh" --screenshot "$work/g.png" --grid 1
code "--script on a folder" 2 'is a folder' --data-dir "$fresh" --script "$work/a-folder"
code "--script missing" 2 'cannot read' --data-dir "$fresh" --script "$work/none.txt"
[ ! -e "$fresh" ]
check "usage errors write nothing" $?
code "unknown scene" 2 'no scene named' --data-dir "$work/d" --scene Nowhere --list-nodes
code "unreadable database" 1 'could not be opened' --data-dir "$work/d" --db "sqlite:$work/corrupt.sqlite" --list-nodes
code "database path is a folder" 1 'could not be opened' --data-dir "$work/d" --db "sqlite:$work/a-folder" --list-nodes
code "screenshot of a level that does not exist" 1 'there is no grid --level 99 --grid 0' \
  --data-dir "$work/d" --screenshot "$work/g.png" --level 99
code "screenshot of a grid that does not exist" 1 'there is no grid --level 0 --grid 999' \
  --data-dir "$work/d" --screenshot "$work/g.png" --level 0 --grid 999
[ ! -e "$work/g.png" ]
check "no picture for a grid that does not exist" $?
code "screenshot of a grid" 0 '' --data-dir "$work/d" --screenshot "$work/g.png" --level 0 --grid 0
code "a database given by --db" 0 '' --data-dir "$work/d" --db "sqlite:$work/other.sqlite" --list-nodes

# One game per data folder. The first game holds the folder while it waits for
# its script on a pipe; a second start is refused and writes nothing there.
snapshot() { (cd "$1" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
mkfifo "$work/hold"
"$game" --data-dir "$work/d" --script "$work/hold" >/dev/null 2>"$work/first.err" &
first=$!
exec 3>"$work/hold" # returns once the first game reads its script, lock taken
snapshot "$work/d" >"$work/before"
code "a second game on the same data folder" 1 'already running on the data folder' \
  --data-dir "$work/d" --list-nodes
ln -s "$work/d" "$work/d-link"
code "the same folder by another name" 1 'already running' --data-dir "$work/d-link/" --list-nodes
snapshot "$work/d" >"$work/after"
cmp -s "$work/before" "$work/after"
check "the refused game left the first one's files untouched" $?
"$game" --data-dir "$work/other" --list-nodes >/dev/null 2>&1
check "another data folder still starts" $?
printf 'wait 0.2\nexpect-active Canvas/Account/Play\n' >&3
exec 3>&-
wait "$first"
check "the first game finishes its script" $?
# A game killed with -9 leaves its lock file behind, but not the lock.
"$game" --data-dir "$work/d" --script "$work/hold" >/dev/null 2>&1 &
first=$!
exec 3>"$work/hold"
kill -9 "$first"
wait "$first" 2>/dev/null
exec 3>&-
[ -e "$work/d/chabaka.lock" ]
check "the killed game's lock file is still there" $?
"$game" --data-dir "$work/d" --list-nodes >/dev/null 2>"$work/err"
check "a killed game does not block the next start" $?

# Picture bombs: a small PNG that claims 16384x16384 pixels.
python3 - "$work/bomb.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16384, 16384, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"\0" * 65537)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
# As the avatar: the account screen comes up with the scene's picture.
mkdir -p "$work/avatar"
cp "$work/bomb.png" "$work/avatar/Logo.json"
printf 'wait 1\nexpect-active Canvas/Account/Play\n' >"$work/account.txt"
"$game" --data-dir "$work/avatar" --script "$work/account.txt" >/dev/null 2>"$work/err"
check "an avatar bomb leaves the account screen up" $?
grep -q 'Picture refused: it claims 16384x16384 pixels' "$work/avatar/chabaka.log"
check "the avatar bomb is logged" $?
# As a picture clue: the grid is not opened, and the run says so.
mkdir -p "$work/clue"
python3 - "$repo/assets/sample/chabakaData.json" "$work" <<'PY'
import json, sys
content = json.load(open(sys.argv[1]))
grid = content["level"][0]["chabaka"][8]
grid["url"] = ["file://" + sys.argv[2] + "/bomb.png"]
grid["PhotosNames"] = ["Soura-bomb.png"]
json.dump(content, open(sys.argv[2] + "/clue/Chabakat.json", "w"), ensure_ascii=False)
PY
code "a picture clue bomb: the grid is not built" 1 'was not built' \
  --data-dir "$work/clue" --screenshot "$work/clue.png" --level 0 --grid 8
grep -q 'Picture refused: it claims 16384x16384 pixels' "$work/err"
check "the picture clue bomb is logged" $?

exit $failures
