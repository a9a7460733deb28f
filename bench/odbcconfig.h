#pragma once
// The benchmarks' one ODBC configuration: a folder that knows the SQLite and psqlODBC
// drivers by their Debian names, made the first time a benchmark asks and kept until
// the process ends. unixODBC reads ODBCSYSINI once per process, so every benchmark of
// a run shares it.
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/tempdir.h"

namespace zelk::bench {

inline const test::TempDir& odbcConfiguration() {
  static const test::TempDir dir;
  static const bool made = [] {
    ::setenv("ODBCSYSINI", dir.path().c_str(), 1);
    ::setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    std::ofstream(dir / "odbc.ini");
    std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=libsqlite3odbc.so\n\n"
                                           "[PostgreSQL ANSI]\nDriver=psqlodbca.so\n";
    return true;
  }();
  (void)made;
  return dir;
}

}  // namespace zelk::bench
