#!/usr/bin/env bash
# Sets up the data source "zlk" of the partner register for the user, where it is
# missing:
#   - the SQLite3 ODBC driver (Debian libsqliteodbc) in odbcinst.ini;
#   - a user DSN "zlk" in the user's own ODBC configuration ($ODBCINI, else
#     ~/.odbc.ini in the home folder of the user's passwd entry, where unixODBC looks)
#     over the SQLite database $XDG_DATA_HOME/zelk/zlk.db (~/.local/share/zelk/zlk.db
#     when XDG_DATA_HOME is not set);
#   - the tables ANALIT and PARTNER and their indexes, from the schema script
#     zlk-schema.sql: only those the data source lacks are created, so a role that
#     may read and write the tables but does not own them passes.
#
#   odbc-setup.sh [--examples]
#
# With --examples, a register whose PARTNER table this run creates gets the example
# partners (examples/partners.sql); a register that had its tables keeps what it holds.
# An existing DSN "zlk" is left as it is, wherever it points (PostgreSQL, for several
# stations). ODBCSYSINI and ODBCINI choose another ODBC configuration, as for every
# unixODBC program. Works alike in every locale. Set-ups of one user take turns, on the
# lock file setup.lock in the register's folder.
# A failure is one line "odbc-setup: ..." (with the tools' own words after a colon)
# and exit status 1.
set -euo pipefail
# The files are Windows Cyrillic bytes: every filter reads them as bytes.
export LC_ALL=C
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
dsn=zlk

fail() {
  local line="odbc-setup: $1"
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    # The tools' own words, joined into the one line.
    line+=" $({ grep -v -e '^SQLRowCount' -e '^[[:space:]]*$' "$2" || true; } | tr '\n' ' ' | sed 's/ *$//')"
  fi
  echo "$line" >&2
  exit 1
}

examples=false
case "${1:-}" in
  --examples) examples=true ;;
  "") ;;
  *) echo "usage: odbc-setup.sh [--examples]" >&2; exit 2 ;;
esac

[ -r "$here/layout.sh" ] || fail "$here/layout.sh is missing"
# shellcheck source=layout.sh
. "$here/layout.sh"
schema=$zelk_schema
partners=$zelk_examples/partners.sql
[ -f "$schema" ] && [ -r "$schema" ] || fail "the schema script $schema is missing"
if $examples; then
  [ -f "$partners" ] && [ -r "$partners" ] || fail "the example partners $partners are missing"
fi

for tool in odbcinst isql; do
  command -v "$tool" >/dev/null || fail "unixODBC's $tool is not installed (Debian package unixodbc)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# unixODBC reads the user's odbc.ini in the home folder of the passwd entry.
home=$(getent passwd "$(id -u)" | cut -d: -f6 || true)
home=${home:-$HOME}

# Set-ups of one user take turns (the menu entry started twice at the first start):
# the later one finds the data source and the register made and leaves them as they are.
data=${XDG_DATA_HOME:-$HOME/.local/share}/zelk
mkdir -p "$data" 2>"$tmp/mkdir.out" || fail "the folder $data of the register cannot be made:" "$tmp/mkdir.out"
command -v flock >/dev/null || fail "flock is not installed (Debian package util-linux)"
{ exec 9>>"$data/setup.lock"; } 2>"$tmp/lock.out" || fail "the set-up's lock file in $data cannot be made:" "$tmp/lock.out"
flock -w 120 9 || fail "another set-up of data source \"$dsn\" has not ended for 2 minutes (it holds $data/setup.lock)"

driver=SQLite3
if ! odbcinst -q -d -n "$driver" >/dev/null 2>&1; then
  lib=
  for f in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so /usr/local/lib/libsqlite3odbc.so; do
    if [ -e "$f" ]; then lib=$f; break; fi
  done
  [ -n "$lib" ] || fail "the SQLite3 ODBC driver is not installed (Debian package libsqliteodbc)"
  printf '[%s]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\n' "$driver" "$lib" "$lib" >"$tmp/driver.tmpl"
  # Without the right to register it, the DSN names the library itself.
  odbcinst -i -d -f "$tmp/driver.tmpl" >/dev/null 2>&1 || driver=$lib
fi

if ! odbcinst -q -s -n "$dsn" >/dev/null 2>&1; then
  ini=${ODBCINI:-$home/.odbc.ini}
  # odbcinst adds to an existing file only.
  [ -e "$ini" ] || : 2>"$tmp/ini.out" >"$ini" || fail "the ODBC configuration $ini cannot be made:" "$tmp/ini.out"
  printf '[%s]\nDescription=ZELK partner register\nDriver=%s\nDatabase=%s\nTimeout=10000\n' \
    "$dsn" "$driver" "$data/zlk.db" >"$tmp/dsn.tmpl"
  odbcinst -i -s -h -f "$tmp/dsn.tmpl" >"$tmp/odbcinst.out" 2>&1 ||
    fail "the data source \"$dsn\" cannot be registered in $ini:" "$tmp/odbcinst.out"
  echo "odbc-setup: data source \"$dsn\" registered in $ini over $data/zlk.db"
fi

# The statements of a script file, one a line: comments and blank lines dropped, a
# statement's lines joined (each ends with ";"). With "named", each line starts with
# the name of the table or index the statement creates (IF NOT EXISTS) and a tab.
statements() {
  awk -v named="${2:-}" '
    /^[[:space:]]*(--.*)?$/ { next }
    { sub(/^[[:space:]]+/, ""); sub(/[[:space:]]+$/, ""); s = s == "" ? $0 : s " " $0 }
    /;$/ {
      if (named != "") {
        name = ""
        if (match(s, /^CREATE (UNIQUE )?(TABLE|INDEX) IF NOT EXISTS "[^"]+"/)) {
          name = substr(s, RSTART, RLENGTH); sub(/^[^"]*"/, "", name); sub(/"$/, "", name)
        }
        printf "%s\t", name
      }
      print s; s = ""
    }
    END { if (s != "") print "unterminated statement: " s > "/dev/stderr" }' "$1"
}

# Runs the statements of a file (one a line) in the data source; their output (values
# separated by commas) in $tmp/isql.out. isql exits 0 even when a statement fails:
# its messages ("[SQLSTATE]...", "[ISQL]ERROR ...") tell.
runSql() {
  local status=0
  isql -b -v -d, "$dsn" <"$1" >"$tmp/isql.out" 2>"$tmp/isql.err" || status=$?
  grep -e '^\[[0-9A-Z]\{5\}\]' -e '^\[ISQL\]' "$tmp/isql.out" "$tmp/isql.err" -h >"$tmp/isql.msg" || true
  ((status == 0)) && [ ! -s "$tmp/isql.msg" ]
}

# The kind of database behind the data source, and the tables and indexes it has.
echo 'SELECT sqlite_version();' >"$tmp/probe.sql"
if runSql "$tmp/probe.sql"; then
  sqlite=true
  echo "SELECT name FROM sqlite_master WHERE type IN ('table', 'index');" >"$tmp/objects.sql"
else
  sqlite=false
  # PostgreSQL: what the search path shows.
  echo "SELECT relname FROM pg_class WHERE relkind IN ('r', 'p', 'v', 'i') AND pg_table_is_visible(oid);" >"$tmp/objects.sql"
fi
runSql "$tmp/objects.sql" || fail "the tables of data source \"$dsn\" could not be checked:" "$tmp/isql.msg"
cp "$tmp/isql.out" "$tmp/existing"

statements "$schema" named >"$tmp/schema" 2>"$tmp/awk.err" && [ ! -s "$tmp/awk.err" ] ||
  fail "the schema script $schema cannot be read:" "$tmp/awk.err"
# What the data source lacks: tables first, then indexes (made once the tables are
# known to be the program's).
: >"$tmp/tables.sql"
: >"$tmp/indexes.sql"
newPartner=false
while IFS=$'\t' read -r name statement; do
  if [ -z "$name" ] || ! grep -qxF -e "$name" "$tmp/existing"; then
    case $statement in
      "CREATE TABLE "*) printf '%s\n' "$statement" >>"$tmp/tables.sql" ;;
      *) printf '%s\n' "$statement" >>"$tmp/indexes.sql" ;;
    esac
    [ "$name" != PARTNER ] || newPartner=true
  fi
done <"$tmp/schema"
if [ -s "$tmp/tables.sql" ]; then
  runSql "$tmp/tables.sql" || fail "the tables of data source \"$dsn\" could not be created:" "$tmp/isql.msg"
fi

# Every column of each table read as the program reads it: a table of another shape,
# or a role without its grants, fails here and not at the first list. (Qualified, as
# SQLite takes an unknown quoted name for a text.)
awk -F'\t' '$2 ~ /^CREATE TABLE / {
    table = $1; s = $2; sub(/^[^(]*\(/, "", s); list = ""; split("", seen)
    while (match(s, /"[^"]+"/)) {
      column = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
      if (!(column in seen)) { seen[column] = 1; list = list (list == "" ? "" : ", ") "\"" table "\"." column }
    }
    print "SELECT " list " FROM \"" table "\" WHERE 1 = 0;"
  }' "$tmp/schema" >"$tmp/columns.sql"
runSql "$tmp/columns.sql" || fail "the tables of data source \"$dsn\" cannot be read as the program reads them:" "$tmp/isql.msg"

if [ -s "$tmp/indexes.sql" ]; then
  runSql "$tmp/indexes.sql" || fail "the indexes of data source \"$dsn\" could not be created:" "$tmp/isql.msg"
fi

if $examples && $newPartner; then
  statements "$partners" >"$tmp/partners.sql" 2>"$tmp/awk.err" && [ ! -s "$tmp/awk.err" ] ||
    fail "the example partners $partners cannot be read:" "$tmp/awk.err"
  expected=$(wc -l <"$tmp/partners.sql")
  # The file is in the program's code page; a PostgreSQL connection is told so.
  if ! $sqlite; then
    { echo "SET client_encoding TO 'WIN1251';"; cat "$tmp/partners.sql"; } >"$tmp/load.sql"
  else
    cp "$tmp/partners.sql" "$tmp/load.sql"
  fi
  runSql "$tmp/load.sql" || fail "the example partners could not be loaded into data source \"$dsn\":" "$tmp/isql.msg"
  echo 'SELECT COUNT(*) FROM "PARTNER";' >"$tmp/count.sql"
  runSql "$tmp/count.sql" || fail "the example partners loaded into data source \"$dsn\" cannot be counted:" "$tmp/isql.msg"
  loaded=$(tr -d '[:space:]' <"$tmp/isql.out")
  [ "$loaded" = "$expected" ] ||
    fail "data source \"$dsn\" holds ${loaded:-no} partners after loading the $expected of $partners"
  echo "odbc-setup: $loaded example partners loaded into data source \"$dsn\""
fi
