#!/usr/bin/env bash
# Installs the Debian packages of one use, and any packages named after it, where they
# are missing:
#   scripts/deps.sh run [package...]    running and building the program (scripts/run.sh)
#   scripts/deps.sh test [package...]   that and every test tool (scripts/test.sh)
set -euo pipefail
# Running the program: Qt, unixODBC and the SQLite ODBC driver; building it: the
# compiler, CMake, ninja, pkg-config and the headers.
run=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n
  unixodbc unixodbc-dev libsqliteodbc
)
# The tests: GoogleTest, the private PostgreSQL server and psqlODBC, an X server with a
# window manager and xdotool for the screenshots, the outside readers of the files
# (dbview, dbfread, sqlite3), the desktop entry's check and a desktop's start of it (gio).
test=(
  libgtest-dev python3
  postgresql odbc-postgresql sqlite3
  xvfb xauth openbox x11-utils xdotool
  python3-dbfread dbview
  desktop-file-utils libglib2.0-bin
)
case "${1:-}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/deps.sh run|test [package...]" >&2; exit 2 ;;
esac
shift
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      { echo "deps: missing packages; as root: apt-get install ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || true
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    { echo "deps: the packages could not be installed: ${missing[*]}" >&2; exit 1; }
fi
