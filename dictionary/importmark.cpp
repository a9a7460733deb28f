/*
 * Derives the import mark's names from P_DBI: the folder is P_DBI up to its last slash or
 * backslash, and the mark sits beside it under kImportMarkName. Its state comes from
 * storage::markAt on the system form of that name. tellImportUnfinished raises message
 * kImportUnfinished naming the folder, and importMarkNote builds the text a run writes into the
 * mark.
 */
#include "dictionary/importmark.h"

#include <unistd.h>

#include <ctime>

#include "dictionary/globals.h"
#include "platform/framework/errors.h"
#include "platform/storage/paths.h"

namespace zelk::dict {

namespace {

// Where P_DBI's file name begins: past its last folder separator, 0 without one.
std::size_t nameStart(const std::string& dbi) {
  const std::size_t cut = dbi.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace

std::string databaseFolder() {
  const std::string dbi = P_DBI.str();
  const std::size_t name = nameStart(dbi);
  // For "C:\firm\dbi.dbf", name is 8 and the folder is "C:\firm"; a bare "dbi.dbf" gives an empty
  // folder.
  return name == 0 ? std::string() : dbi.substr(0, name - 1);
}

std::string importMarkName() {
  const std::string dbi = P_DBI.str();
  // The separator is kept, so the mark name ends up next to the file; with no folder, the name is
  // kImportMarkName alone.
  return dbi.substr(0, nameStart(dbi)) + kImportMarkName;
}

std::string importMarkPath() { return storage::systemName(importMarkName()); }

storage::MarkState importMark() { return storage::markAt(importMarkPath()); }

std::uint8_t tellImportUnfinished() {
  const std::string folder = databaseFolder();
  // An empty folder is shown as ".".
  return fw::globalErrors().ThrowFile(fw::msg::kImportUnfinished, folder.empty() ? "." : folder);
}

std::string importMarkNote() {
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // If localtime_r fails, the time stays empty.
  if (localtime_r(&now, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
  char host[256] = "";
  // Passing one byte less than the buffer keeps its last byte zero, so the name stays terminated
  // even when it is cut short.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string("ZELK: an import into this folder started ") + when + " on " + host + ", process " +
         std::to_string(getpid()) +
         ". While this file stands and no import runs, dbi.dbf, prt.dat and lvo.dat here are not one "
         "statement: run the import again.\n";
}

}  // namespace zelk::dict
