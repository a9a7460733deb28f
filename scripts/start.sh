#!/usr/bin/env bash
# Starts the program: the part of a start that is not building, shared by
# scripts/run.sh and the installed launcher "zelk" (bin/zelk). Sets up the partner
# register (odbc-setup.sh beside this file) and starts the program in a folder of
# firms. Prints nothing when everything is ready.
#
#   start.sh           starts in the user's own folder, $XDG_DATA_HOME/zelk (else
#                      ~/.local/share/zelk), filled with a copy of the examples the first
#                      time (when it holds no firm list yet); a new partner register
#                      gets the example partners
#   start.sh FOLDER    starts in FOLDER, where the firm list F_NAME.DAT is kept
#   start.sh --where [FOLDER]
#                      prepares the folder and the data source as above and prints the
#                      folder; starts nothing
#
# The program, the examples and the schema are where layout.sh beside this file says.
# A failure is a line "zelk: ..." and exit status 1.
set -euo pipefail
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)

# Started from the desktop's menu, no one reads the error output: a failure is also
# shown in a box by the first of the desktop's own tools found (none is required).
told=
fail() {
  echo "zelk: $1" >&2
  if [ ! -t 2 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    local text="${told:+$told
}zelk: $1"
    if command -v zenity >/dev/null; then zenity --error --title=ZELK --no-markup --text="$text" 2>/dev/null
    elif command -v kdialog >/dev/null; then kdialog --title ZELK --error "$text" 2>/dev/null
    elif command -v xmessage >/dev/null; then xmessage -center "$text" 2>/dev/null
    elif command -v notify-send >/dev/null; then notify-send -u critical ZELK "$text" 2>/dev/null
    fi || true
  fi
  exit 1
}

where=false
if [ "${1:-}" = "--where" ]; then
  where=true
  shift
fi
if (($# > 1)); then
  echo "usage: zelk [--where] [FOLDER]" >&2
  exit 2
fi

[ -r "$here/layout.sh" ] || fail "$here/layout.sh is missing"
# shellcheck source=layout.sh
. "$here/layout.sh"

[ -x "$here/odbc-setup.sh" ] || fail "the set-up of the partner register $here/odbc-setup.sh is missing"
setup=("$here/odbc-setup.sh")
if (($# == 1)); then
  [ -d "$1" ] || fail "no folder \"$1\""
  folder=$(cd "$1" && pwd)
else
  folder="${XDG_DATA_HOME:-$HOME/.local/share}/zelk"
  why=$(mkdir -p "$folder" 2>&1) || fail "the folder $folder cannot be made: $why"
  folder=$(cd "$folder" && pwd)
  # A program installed under ~/.local would share its own folder with the user's.
  [ "$(cd "$folder" && pwd -P)" != "$(cd "$here" && pwd -P)" ] ||
    fail "the user's folder $folder is the program's own installed folder: install it under another prefix than ${folder%/share/zelk}"
  # Two first starts at once (the menu entry started twice) take turns: the later one
  # finds the examples copied. The set-up takes the same lock, once this one is let go.
  command -v flock >/dev/null || fail "flock is not installed (Debian package util-linux)"
  { exec 9>>"$folder/setup.lock"; } 2>/dev/null || fail "the lock file $folder/setup.lock cannot be made"
  flock -w 120 9 || fail "another start has held $folder/setup.lock for 2 minutes"
  if [ ! -e "$folder/F_NAME.DAT" ]; then
    # First start: the example firms and their statements, ready to import.
    [ -f "$zelk_examples/F_NAME.DAT" ] || fail "the example firms ($zelk_examples/F_NAME.DAT) are missing"
    why=$(cp -R -n "$zelk_examples/." "$folder/" 2>&1) || fail "the example firms cannot be copied into $folder: ${why//$'\n'/; }"
    echo "zelk: copied the example firms into $folder" >&2
  fi
  exec 9>&-
  # The examples' partners go into a register made now, never into one that stands.
  setup+=(--examples)
fi

# The set-up's lines pass on as they come; its last one is what a box tells.
said=$(mktemp)
status=0
"${setup[@]}" 2>&1 | tee "$said" >&2 || status=$?
told=$(tail -n 1 "$said")
rm -f "$said"
((status == 0)) || fail "the partner register (data source \"zlk\") could not be set up; the program is not started"
told=

if $where; then
  echo "$folder"
  exit 0
fi

[ -x "$zelk_program" ] || fail "the program $zelk_program is missing"

# Qt keeps its runtime files in a folder of the user's own, mode 0700.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime=${TMPDIR:-/tmp}/zelk-runtime-$(id -u)
  mkdir -p -m 700 "$runtime" 2>/dev/null || true
  if [ -d "$runtime" ] && [ ! -L "$runtime" ] && [ -O "$runtime" ]; then
    chmod 700 "$runtime"
  else
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/zelk-runtime-XXXXXX")
  fi
  export XDG_RUNTIME_DIR=$runtime
fi

cd "$folder"
exec "$zelk_program"
