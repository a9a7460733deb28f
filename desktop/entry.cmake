# Writes the menu entry at install time (install(SCRIPT)), with the launcher's
# installed path, known only then (cmake --install --prefix). ZELK_ENTRY_IN names the
# entry's template.
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/zelk")
# Exec's argument quoted, so that a folder holding blanks or quotes names one file:
# inside the quotes ", `, $ and \ take a backslash; then the value's own escape doubles
# every backslash, and % is written %%.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${launcher}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
file(READ "${ZELK_ENTRY_IN}" entry)
string(REPLACE "@LAUNCHER@" "\"${quoted}\"" entry "${entry}")
set(to "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
message(STATUS "Installing: ${to}/zelk.desktop")
file(MAKE_DIRECTORY "${to}")
file(WRITE "${to}/zelk.desktop" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${to}/zelk.desktop")
