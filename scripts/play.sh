#!/usr/bin/env bash
# Builds the game and starts it on the embedded database with the sample content.
# Extra arguments go to the game (see README: Options).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target chabaka chabaka-admin
exec "$root/build/chabaka" "$@"
