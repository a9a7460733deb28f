#pragma once
// The mark of an import in the firm's database folder (the folder of P_DBI): a run
// sets it before it deletes anything and clears it after its last write, so while it
// stands without a live run, dbi.dbf, prt.dat and lvo.dat there are not one statement.
#include <cstdint>
#include <string>

#include "platform/storage/runmark.h"

namespace zelk::dict {

// The mark's file name beside dbi.dbf.
inline constexpr const char* kImportMarkName = "import.mrk";

// The firm's database folder as the program names it: P_DBI without its file name.
std::string databaseFolder();
// The mark's name as the program names it (beside P_DBI), and on this system.
std::string importMarkName();
std::string importMarkPath();

// What stands in the firm's folder now.
storage::MarkState importMark();
// An import of the firm's folder did not finish (a mark no live run holds).
inline bool importUnfinished() { return importMark() == storage::MarkState::CutShort; }

// Message 54 for the firm's folder: the last import did not finish and must be run again.
std::uint8_t tellImportUnfinished();

// What a run writes into its mark: when and where it started.
std::string importMarkNote();

}  // namespace zelk::dict
