// The partner lists' reading: 100,000 partners read through in code order, 25 rows a
// page, and a position at a code in the middle with one page read from there, on the
// embedded SQLite data source and on PostgreSQL (ZELK_TEST_PG_DSN, as
// scripts/pg-test-server.sh gives it; skipped without it), each beside the same
// queries run by isql in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "bench/figures.h"
#include "bench/odbcconfig.h"
#include "dictionary/declarations.h"
#include "dictionary/records.h"
#include "platform/core/codepage.h"
#include "platform/core/numtext.h"
#include "platform/storage/file.h"
#include "platform/storage/odbc/odbc.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

// Declared before the anonymous namespace and defined at the end of the file outside it, so it
// keeps external linkage while everything between stays file-local.
void benchOdbc();

namespace {

using zelk::fixedText;
using zelk::numberText;

namespace odbc = zelk::storage::odbc;
using zelk::storage::TypedFile;
using Partners = TypedFile<zelk::dict::ParRecord>;

constexpr int kPartners = 100000;
// Tied to the driver's own page size, so one driver page and one isql LIMIT cover the same number
// of rows.
constexpr int kPage = odbc::kPageRows;
constexpr int kPositions = 200;  // positions timed, each followed by one page
// 50,000: with the 7-step offsets below, the timed positions run from code 050000 to 051393.
constexpr int kMiddle = kPartners / 2;

// Left-pads numberText's text with zeros to six characters; min keeps the pad count from going
// below zero, so a text already six characters or longer comes back unpadded.
std::string code6(int n) {
  const std::string s = numberText(n);
  return std::string(6 - std::min<std::size_t>(6, s.size()), '0') + s;
}

using zelk::bench::millis;

// ZELK_SOURCE_DIR must expand to a string literal, since it is joined to the path by literal
// concatenation.
std::string schemaPath() {
  return ZELK_SOURCE_DIR "/platform/storage/odbc/zlk-schema.sql";
}

using zelk::test::readAll;

// The table made if missing and emptied, then 100,000 partners added in one transaction.
bool fill(const std::string& cs, std::string& problem) {
  // The DELETE runs only if the schema script succeeded; either failure hands back its fileText as
  // the problem.
  zelk::storage::ErrorState e = odbc::runScript(cs, readAll(schemaPath()));
  if (e.code == 0) e = odbc::runScript(cs, "DELETE FROM \"PARTNER\";");
  if (e.code) {
    problem = e.fileText;
    return false;
  }
  // The typed file is given no connection string of its own, so the one set here is where its open
  // goes.
  odbc::setConnectionString(cs);
  Partners f(zelk::dict::PARTNER_DECL);
  if (f.open(zelk::storage::mode::kReadWrite | zelk::storage::mode::kDenyNone) != 0 || f.lock() != 0) {
    problem = zelk::storage::lastError().fileText;
    return false;
  }
  const std::string name = zelk::ansi("ООО «Партнёр» № ");
  for (int i = 0; i < kPartners; ++i) {
    f.clearBuffer();
    // 7919 has no factor 2 or 5, so i*7919 mod 100000 visits each code from 000000 to 099999
    // exactly once. For example, i=1 gives 007919 and i=13 gives 002947. The largest product,
    // 99999*7919, is about 7.9e8 and fits in an int.
    f.rec.FLD_CODE = code6((i * 7919) % kPartners);  // added out of order
    // Names and INN follow i, not the code, so their order differs from the code order.
    f.rec.SHORTNAME = name + code6(i);
    f.rec.ORGNAME = name + code6(i) + zelk::ansi(", г. Москва, ул. Тверская, д. 1");
    f.rec.CODE_INN = "7701" + code6(i);
    if (f.add() != 0) {
      problem = zelk::storage::lastError().fileText;
      return false;
    }
  }
  if (f.unlock() != 0) {
    problem = zelk::storage::lastError().fileText;
    return false;
  }
  return true;
}

// pageMs is the time for one 25-row page; positionMs is the time for one positioning followed by
// one page; rows is the number of rows the driver actually returned.
struct Figures {
  double pageMs = 0, positionMs = 0;
  int rows = 0;
};

Figures driverFigures(const std::string& cs) {
  Figures r;
  odbc::setConnectionString(cs);
  Partners f(zelk::dict::PARTNER_DECL);
  // A failed open returns all-zero figures.
  if (f.open(zelk::storage::mode::kRead | zelk::storage::mode::kDenyNone) != 0) return r;
  double all = millis([&] {
    f.set(zelk::dict::par::FULLCODE);
    while (f.next() == 0) ++r.rows;
  });
  // The whole read is divided by its page count: 100,000 rows / 25 gives 4,000 pages.
  r.pageMs = all / (static_cast<double>(r.rows) / kPage);
  double pos = millis([&] {
    for (int i = 0; i < kPositions; ++i) {
      f.clearBuffer();
      // clearBuffer runs first so only the code is set when setAt takes the key from the buffer;
      // the codes run 050000, 050007, and so on.
      f.rec.FLD_CODE = code6(kMiddle + i * 7);
      f.setAt(zelk::dict::par::FULLCODE);
      // Up to 25 rows are read after each positioning; next's result is not checked.
      for (int k = 0; k < kPage; ++k) f.next();
    }
  });
  r.positionMs = pos / kPositions;
  return r;
}

// The driver's queries, as isql runs them: every column, keyset pages on the code.
std::string columns() {
  std::string s;
  for (const zelk::storage::FieldDesc& fd : zelk::dict::PARTNER_DECL.fields) {
    std::string name;
    // Backticks are dropped from the column name and each name is wrapped in double quotes, giving
    // "a", "b", and so on.
    for (char c : zelk::storage::columnName(fd))
      if (c != '`') name += c;
    s += (s.empty() ? "\"" : ", \"") + name + "\"";
  }
  return s;
}

// The script is written to dir/isql.sql, replacing the previous one. The time covers the whole
// system call, including isql's start and connection. A non-zero exit only prints the command, and
// the time is still returned.
double isqlMillis(const std::string& cs, const std::string& script, const std::string& dir) {
  const std::string in = dir + "/isql.sql";
  std::ofstream(in, std::ios::binary | std::ios::trunc) << script;
  const std::string cmd = "isql -b -k -d'|' '" + cs + "' < '" + in + "' > /dev/null 2>&1";
  return millis([&] {
    if (std::system(cmd.c_str()) != 0) std::cerr << "isql failed: " << cmd << "\n";
  });
}

Figures isqlFigures(const std::string& cs, const std::string& dir) {
  Figures r;
  const std::string select = "SELECT " + columns() + " FROM \"PARTNER\"";
  const std::string order = " ORDER BY \"code\" LIMIT " + numberText(kPage) + "\n";
  std::string pages = select + order;
  // Keyset paging: page p starts after code6(p*25-1), the last code of the page before, because
  // the codes are exactly 0 to 99999. For example, p=1 reads codes > '000024'. The loop ends at
  // p=3999, making 4,000 queries in all.
  for (int p = 1; p * kPage < kPartners; ++p) pages += select + " WHERE \"code\" > '" + code6(p * kPage - 1) + "'" + order;
  std::string positions;
  // Uses >= as setAt does, so each query starts at the same code the driver positions on.
  for (int i = 0; i < kPositions; ++i) positions += select + " WHERE \"code\" >= '" + code6(kMiddle + i * 7) + "'" + order;
  // isql's own start and connection, taken off both.
  const double start = isqlMillis(cs, "SELECT 1\n", dir);
  // Not counted, since isql's output goes to /dev/null; the row count is taken to be every
  // partner.
  r.rows = kPartners;
  // Clamped at 0 so a run faster than the bare start gives 0, not a negative time; then divided by
  // 4,000 pages.
  r.pageMs = std::max(0.0, isqlMillis(cs, pages, dir) - start) / (kPartners / kPage);
  r.positionMs = std::max(0.0, isqlMillis(cs, positions, dir) - start) / kPositions;
  return r;
}

void report(const std::string& backend, const std::string& cs, const std::string& dir) {
  // Pads the backend name to 12 columns; "SQLite" gets 6 spaces.
  const std::string label = "  " + backend + std::string(12 - std::min<std::size_t>(12, backend.size()), ' ');
  std::string problem;
  double fillMs = millis([&] {
    // A failure that gave no text still leaves problem non-empty, so the report below is always
    // skipped after a failed fill.
    if (!fill(cs, problem)) problem = problem.empty() ? "the table cannot be filled" : problem;
  });
  if (!problem.empty()) {
    std::cout << label << "skipped: " << problem << "\n";
    return;
  }
  Figures d = driverFigures(cs);
  Figures i = isqlFigures(cs, dir);
  std::cout << label << "filled " << numberText(kPartners) << " partners in " << fixedText(fillMs / 1000, 2) << " s\n";
  std::cout << label << "driver: " << fixedText(d.pageMs, 3) << " ms a page (" << numberText(d.rows) << " rows read), "
            << fixedText(d.positionMs, 3) << " ms to position at a code and read a page\n";
  std::cout << label << "isql:   " << fixedText(i.pageMs, 3) << " ms a page, " << fixedText(i.positionMs, 3)
            << " ms to position and read a page (same queries, isql's start taken off)\n";
  // Ratios are printed only when both isql figures are positive, which also covers the clamped
  // zero.
  if (i.pageMs > 0 && i.positionMs > 0)
    std::cout << label << "driver/isql: pages " << fixedText(d.pageMs / i.pageMs, 2) << ", positioning "
              << fixedText(d.positionMs / i.positionMs, 2) << "\n";
}

}  // namespace

void benchOdbc() {
  std::cout << "ODBC partner register: " << numberText(kPartners) << " partners in code order, " << numberText(kPage)
            << " rows a page\n";
  zelk::test::TempDir dir;
  // Must come before any ODBC connection, since the configuration sets the environment variables
  // unixODBC reads once per process.
  zelk::bench::odbcConfiguration();
  zelk::storage::registerDriver(zelk::storage::DriverKind::Odbc, odbc::driver());

  report("SQLite", "Driver=SQLite3;Database=" + (dir / "zlk.db") + ";", dir.path().string());
  const char* pg = std::getenv("ZELK_TEST_PG_DSN");
  // PostgreSQL runs only when the variable is set and non-empty.
  if (pg && *pg) report("PostgreSQL", pg, dir.path().string());
  else std::cout << "  PostgreSQL  skipped: ZELK_TEST_PG_DSN is not set (run under scripts/pg-test-server.sh)\n";
  // Leaves the connection string at DSN=zlk rather than at the last data source benchmarked.
  odbc::setConnectionString("DSN=zlk");
}
