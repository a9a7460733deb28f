# Where the program's files are, for the scripts beside this file (sourced): here the
# source tree's places. cmake --install writes the installed program's own layout.sh
# beside the installed scripts (share/zelk/).
zelk_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zelk_build=$zelk_top/build
zelk_program=$zelk_build/zelk
zelk_schema=$zelk_top/platform/storage/odbc/zlk-schema.sql
zelk_examples=$zelk_top/examples
