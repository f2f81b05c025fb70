#!/usr/bin/env bash
# Builds the game and starts it on the embedded database with the sample content.
# Extra arguments go to the game (see README: Options); `--profile NAME` opens
# a second player beside the first, for a room raced by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# The same build folder and flags as scripts/test.sh: either one after the
# other builds only what the first did not.
flags=()
command -v ccache >/dev/null && flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${flags[@]}" >/dev/null
cmake --build "$root/build" --target chabaka chabaka-admin
exec "$root/build/chabaka" "$@"
