#!/usr/bin/env bash
# The game's command line as a user runs it: scripted replay, node listing,
# headless screenshot, the no-display message.
set -u
game=$1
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

"$game" --bogus >/dev/null 2>&1
[ $? -ne 0 ]
check "an unknown option is refused" $?

exit $failures
