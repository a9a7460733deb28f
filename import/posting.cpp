/*
 * Builds the pieces a posting run uses: failures that name the file and its storage error, opening
 * a statement, a posting's direction and constant fields, and passes over whole files. readThrough
 * and emptyFile rewind their file and skip record by record. The end code ends the pass with
 * success, and any other nonzero code becomes kReadFailed. writeBalance makes sure LVO holds a
 * record before overwriting it.
 */
#include "import/posting.h"

#include <utility>

#include "dictionary/files.h"
#include "dictionary/managers.h"
#include "platform/core/codepage.h"
#include "platform/core/date.h"
#include "platform/framework/errors.h"

namespace zelk::import {

using dict::DbiRecord;
using dict::LvoRecord;

namespace {

constexpr std::string_view kReceived = "0";
constexpr std::string_view kPaid = "1";

}  // namespace

Failure failureOf(std::uint16_t message, const storage::File& file) {
  // Captures storage::lastError at the moment of the call, so this must follow the failing
  // statement directly.
  return Failure{message, file.name(), storage::lastError()};
}

std::uint8_t raiseFailure(const Failure& f) {
  // Restores the captured error first, so the error manager's message shows this failure's
  // details.
  storage::setLastError(f.error);
  return fw::globalErrors().ThrowFile(f.message, f.file);
}

int openStatement(storage::File& vix, std::string_view path) {
  // The lambda holds its own copy of path, so the caller's view need not outlive this call.
  vix.setNameSource([name = std::string(path)] { return name; });
  return vix.open(storage::mode::kRead | storage::mode::kDenyWrite);
}

void applyDirection(DbiRecord& rec, Direction d, std::string_view bankAccount) {
  // All three fields are blanked first, so None leaves them empty and no earlier value survives.
  rec.STATUS.clear();
  rec.DT_SCHET.clear();
  rec.KT_SCHET.clear();
  switch (d) {
    case Direction::None:
      break;
    case Direction::Received:
      rec.STATUS = kReceived;
      rec.DT_SCHET = bankAccount;
      break;
    case Direction::Paid:
      rec.STATUS = kPaid;
      rec.KT_SCHET = bankAccount;
      break;
    case Direction::Both:
      rec.STATUS = kPaid;
      rec.DT_SCHET = bankAccount;
      rec.KT_SCHET = bankAccount;
      break;
  }
}

void setConstantFields(DbiRecord& rec, std::int32_t rowNumber, std::int32_t today) {
  // Built once, at the first call, and reused by every later call.
  static const std::string currency = ansi(kCurrency);
  rec.USER_DATE = today;
  rec.NNOPER = rowNumber;
  rec.TASK = kTask;
  rec.VALUTA = currency;
  rec.VCURS = kRate;
  rec.ID_ST = kStatementId;
  rec.CRC = kImportedMark;
  // VSUMMA copies SUMMA, so SUMMA must already be set, as Run::document does before calling this.
  rec.VSUMMA = rec.SUMMA.get();
  rec.DT_CODE.clear();
  rec.KT_CODE.clear();
}

std::optional<Failure> readThrough(fw::FileManager& manager) {
  storage::File& file = *manager.File;
  file.set();
  for (;;) {
    // readRebuilding handles a damaged file: it rebuilds it and reads again.
    const int r = manager.readRebuilding([&] { return file.skip(); });
    if (r == storage::kRecordNotAvailable) return std::nullopt;
    if (r != 0) return failureOf(fw::msg::kReadFailed, file);
  }
}

std::optional<Failure> emptyFile(storage::File& file) {
  file.set();
  for (;;) {
    const int r = file.skip();
    if (r == storage::kRecordNotAvailable) return std::nullopt;
    if (r != 0) return failureOf(fw::msg::kReadFailed, file);
    // Each record read is deleted before the next skip, and an already empty file returns at the
    // first skip.
    if (file.erase() != 0) return failureOf(fw::msg::kDeleteFailed, file);
  }
}

std::optional<Failure> notWritable(storage::File& file, std::uint16_t message) {
  // Any open mode other than plain read counts as writable. A closed file fails with kFileNotOpen,
  // and a read-only one with kAccessDenied.
  if (file.isOpen() && (file.openMode() & storage::mode::kAccessMask) != storage::mode::kRead) return std::nullopt;
  return Failure{message, file.name(), storage::errorOf(file.isOpen() ? storage::kAccessDenied : storage::kFileNotOpen)};
}

std::optional<Failure> writeBalance(const std::function<void(LvoRecord&)>& fill) {
  auto& lvo = dict::LVO();
  lvo.set();
  if (const int r = dict::Access::LVO->readRebuilding([&] { return lvo.next(); }); r != 0) {
    // Only an empty file is given its record: a read error is not "no record".
    if (r != storage::kRecordNotAvailable) return failureOf(fw::msg::kReadFailed, lvo);
    // An empty LVO is first given a record, so that the PUT below has one to overwrite.
    lvo.clearBuffer();
    fill(lvo.rec);
    if (lvo.add() != 0) return failureOf(fw::msg::kAddFailed, lvo);
  }
  // The buffer is cleared and filled again, so fields that fill leaves alone are stored blank.
  lvo.clearBuffer();
  fill(lvo.rec);
  if (lvo.put() != 0) return failureOf(fw::msg::kPutFailed, lvo);
  dict::Access::LVO->forgetDropped();  // a balance stands again
  return std::nullopt;
}

ImportResult noInput() {
  ImportResult r;
  r.outcome = Outcome::NoInput;
  r.message = ansi(kMessageNoInput);
  return r;
}

}  // namespace zelk::import
