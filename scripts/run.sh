#!/usr/bin/env bash
# Installs what running and building need where it is missing, sets up the partner
# register, builds the program and starts it. Prints nothing when everything is ready.
#
#   scripts/run.sh           starts in the user's own folder, $XDG_DATA_HOME/zelk (else
#                            ~/.local/share/zelk), filled with a copy of examples/ the
#                            first time (when it holds no firm list yet); a new partner
#                            register gets the example partners
#   scripts/run.sh FOLDER    starts in FOLDER, where the firm list F_NAME.DAT is kept
#   scripts/run.sh --where [FOLDER]
#                            prepares the folder and the data source as above and prints
#                            the folder; installs, builds and starts nothing
#
# The start itself is scripts/start.sh, which the installed launcher "zelk" runs too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ -r "$top/scripts/layout.sh" ] || { echo "run: $top/scripts/layout.sh is missing" >&2; exit 1; }
# shellcheck source=layout.sh
. "$top/scripts/layout.sh"

if [ "${1:-}" = "--where" ]; then
  exec "$top/scripts/start.sh" "$@"
fi

"$top/scripts/deps.sh" run
# The folder and the register first: a start that cannot work says so before a build.
"$top/scripts/start.sh" --where "$@" >/dev/null

build=$zelk_build
log=$build/run-build.log
mkdir -p "$build"
configured=true
[ -e "$build/build.ninja" ] || configured=false
if ! {
  # Said only when there is something to build.
  if ! $configured; then
    echo "run: building the program in $build (the first build takes a few minutes) ..." >&3
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  elif cmake --build "$build" --target zelk -- -n | grep -q -e ' Building ' -e ' Linking '; then
    echo "run: building the program in $build ..." >&3
  fi &&
    cmake --build "$build" --target zelk --parallel "$(nproc)"
} 3>&2 >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run: the build failed (the whole output is in $log)" >&2
  exit 1
fi

exec "$top/scripts/start.sh" "$@"
