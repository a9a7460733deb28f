/*
 * Runs each file statement of a File against the Backend that its registered Driver opened, and
 * keeps each outcome per thread. Every statement passes its ErrorState through finish(), which
 * stores it in tlsError by way of keepError and returns the code. reading() and found() also track
 * whether a current record exists for put() and erase(). InStatement marks the File whose
 * statement is running on this thread. Drivers sit in a fixed table indexed by DriverKind and
 * guarded by a mutex, and a File must be opened before any statement guarded by ZELK_NEED_OPEN.
 */
#include "platform/storage/file.h"

#include <array>
#include <cstring>
#include <mutex>

#include "platform/core/codepage.h"
#include "platform/core/text.h"

namespace zelk::storage {
namespace {

thread_local ErrorState tlsError;
thread_local const File* tlsStatement = nullptr;

// The file's statement runs on this thread while it lives.
class InStatement {
 public:
  // Saves the enclosing statement's file, so a statement run inside another puts the outer one
  // back when it leaves.
  explicit InStatement(const File* f) : outer_(tlsStatement) { tlsStatement = f; }
  ~InStatement() { tlsStatement = outer_; }
  InStatement(const InStatement&) = delete;
  InStatement& operator=(const InStatement&) = delete;

 private:
  const File* outer_;
};
thread_local bool tlsClear = true;  // tlsError holds no error: a success after it leaves it alone

std::mutex driversMutex;
// There is one slot per DriverKind value. haveDriver tells a registered slot from a
// zero-initialised one.
std::array<Driver, 4> drivers{};
std::array<bool, 4> haveDriver{};

ErrorState make(int code) { return errorOf(code); }

}  // namespace

ErrorState errorOf(int code) {
  ErrorState e;
  e.code = code;
  e.text = std::string(errorText(code));
  return e;
}

std::string_view errorText(int code) {
  switch (code) {
    // Code 0 has empty text, so errorOf(0) gives an ErrorState whose fields are all empty, and
    // keepError treats that as clear.
    case kNoError: return "";
    case kFileNotFound: return "File Not Found";
    case kPathNotFound: return "Path Not Found";
    case kAccessDenied: return "Access Denied";
    case kFileLocked: return "File Is Already Locked";
    case kRecordNotAvailable: return "Record Not Available";
    case kRecordNotFound: return "Record Not Found";
    case kInvalidDataFile: return "Invalid Data File";
    case kFileNotOpen: return "File Not Open";
    case kInvalidKeyFile: return "Invalid Key File";
    case kDuplicateKey: return "Creates Duplicate Key";
    case kKeysMustBeRebuilt: return "Keys Must Be Rebuilt";
    case kInvalidRecordDeclaration: return "Invalid Record Declaration";
    case kAlreadyOpen: return "File Already Open";
    case kNotSupported: return "Function Not Supported";
    case kRecordChanged: return "Record Changed By Another Station";
    case kFileSystemError: return "File System Error";
    case kDriverError: return "Driver Error";
    default: return "Unknown Error";
  }
}

const ErrorState& lastError() { return tlsError; }
const File* statementFile() { return tlsStatement; }
namespace {
void keepError(ErrorState&& e) {
  // A state is clear only when all four fields are empty: a success that carries a driver's
  // fileText is still kept.
  const bool clear = !e.code && !e.fileCode && e.text.empty() && e.fileText.empty();
  if (clear && tlsClear) return;  // success after success: nothing to move
  // A clear state that follows an error replaces it, so lastError() never shows an old failure
  // after a later success.
  tlsError = std::move(e);
  tlsClear = clear;
}
}  // namespace

void setLastError(ErrorState e) { keepError(std::move(e)); }

std::string_view columnName(const FieldDesc& f) {
  if (f.external.empty()) return f.name;
  // For example, "NNOPER=N(7.0)" gives "NNOPER", while "`key`" has no "=" and is returned whole,
  // back-quotes included.
  std::size_t eq = f.external.find('=');
  return eq == std::string_view::npos ? f.external : f.external.substr(0, eq);
}

void registerDriver(DriverKind kind, Driver d) {
  std::lock_guard g(driversMutex);
  // The kind indexes the four-slot table directly. Registering the same kind a second time
  // replaces the first driver.
  drivers[static_cast<int>(kind)] = d;
  haveDriver[static_cast<int>(kind)] = true;
}

const Driver* findDriver(DriverKind kind) {
  std::lock_guard g(driversMutex);
  // The pointer points into the static table and stays usable after the lock is released.
  return haveDriver[static_cast<int>(kind)] ? &drivers[static_cast<int>(kind)] : nullptr;
}

void clearRecord(const FileDecl& decl, char* rec) {
  // Numbers and dates end up as zero bytes; text and memo fields are then blanked over their whole
  // size.
  std::memset(rec, 0, decl.recordSize);
  for (const FieldDesc& f : decl.fields)
    if (f.type == FieldType::Text || f.type == FieldType::Memo) std::memset(rec + f.offset, ' ', f.size);
}

void convertTextFields(const FileDecl& decl, char* rec, bool toOem) {
  for (const FieldDesc& f : decl.fields) {
    if (f.type != FieldType::Text && f.type != FieldType::Memo) continue;
    if (toOem) cp::ansiToOem(rec + f.offset, f.size);
    else cp::oemToAnsi(rec + f.offset, f.size);
  }
}

File::File(const FileDecl& decl, char* buffer) : decl_(decl), buf_(buffer) {}

File::~File() {
  // The backend's close error is not reported here and lastError is untouched; only close()
  // reports it.
  if (backend_) backend_->close();
}

// The cleared record is made once per file and copied from then on.
void File::clearBuffer() {
  // The template is built on the first call only; decl_ is fixed for the File's lifetime, so the
  // template never goes out of date.
  if (!blank_) {
    blank_ = std::make_unique<char[]>(decl_.recordSize);
    clearRecord(decl_, blank_.get());
  }
  std::memcpy(buf_, blank_.get(), decl_.recordSize);
}

std::string File::name() const {
  if (nameSource_) {
    std::string n = nameSource_();
    // Trailing blanks of the source's value are cut: "PRT.DAT   " opens "PRT.DAT".
    return std::string(trimRight(n));
  }
  return std::string(decl_.defaultName);
}

// A read that fails leaves no current record: a PUT or DELETE after it fails too,
// never touching the record read before.
int File::reading(ErrorState&& e) {
  // Any failed read, including end of file (33), leaves no current record; a successful one
  // restores it.
  current_ = e.code == 0;
  return finish(std::move(e));
}

// A read that needed no report: its record is current and no error is left.
int File::readPlainly() {
  current_ = true;
  // A clear state is stored only when the thread still holds an error.
  if (!tlsClear) keepError(ErrorState{});
  return kNoError;
}

// A record found by its key or added is current again.
int File::found(ErrorState&& e) {
  // Unlike reading(), a failed GET or ADD leaves current_ as it was, so the record that was
  // current before a GET that found nothing can still be PUT.
  if (e.code == 0) current_ = true;
  return finish(std::move(e));
}

int File::finish(ErrorState&& e) {
  const int code = e.code;
  // The code is read first, because the move leaves e empty.
  keepError(std::move(e));
  return code;
}

int File::open(std::uint8_t m) {
  const InStatement statement(this);
  // Opening a File that is already open fails without touching the backend or mode_.
  if (backend_) return finish(make(kAlreadyOpen));
  const Driver* d = findDriver(decl_.driver);
  if (!d) return finish(make(kNotSupported));
  std::unique_ptr<Backend> b;
  ErrorState e = d->open(decl_, name(), m, b);
  if (e.code == 0) {
    // backend_ and mode_ take the driver's result only on code 0; otherwise b is dropped on
    // return.
    backend_ = std::move(b);
    mode_ = m;
  }
  return finish(std::move(e));
}

int File::close() {
  const InStatement statement(this);
  if (!backend_) return finish(make(kFileNotOpen));
  ErrorState e = backend_->close();
  // The backend is dropped even when its close failed, so afterwards the File is closed and holds
  // no LOCKs.
  backend_.reset();
  locks_ = 0;
  return finish(std::move(e));
}

int File::create() {
  const InStatement statement(this);
  const Driver* d = findDriver(decl_.driver);
  // A driver without create answers kNotSupported instead of calling through a null pointer.
  if (!d || !d->create) return finish(make(kNotSupported));
  return finish(d->create(decl_, name()));
}

int File::createMissing() {
  const InStatement statement(this);
  const Driver* d = findDriver(decl_.driver);
  if (!d || !d->create) return finish(make(kNotSupported));
  return finish(d->createMissing ? d->createMissing(decl_, name()) : d->create(decl_, name()));
}

// The build takes the file's write lock on a descriptor of its own: the LOCKs this
// instance holds across statements are let go for the build and taken again after it
// (a lock that cannot be taken again is the build's failure).
int File::build() {
  const InStatement statement(this);
  const Driver* d = findDriver(decl_.driver);
  if (!d || !d->build) return finish(make(kNotSupported));
  // A closed File has no backend to unlock, so it counts no held LOCKs.
  const int held = backend_ ? locks_ : 0;
  for (; locks_ > 0; --locks_)
    if (ErrorState e = backend_->unlock(); e.code) return finish(std::move(e));
  ErrorState e = d->build(decl_, name());
  // For example, with two LOCKs held both are released and the build runs. If the second relock
  // then fails, locks_ stays at 1, and the relock error is reported only when the build itself
  // succeeded.
  for (; locks_ < held; ++locks_) {
    ErrorState relocked = backend_->lock();
    if (relocked.code == 0) continue;
    if (e.code == 0) e = std::move(relocked);
    break;
  }
  return finish(std::move(e));
}

// Opens the statement scope and returns kFileNotOpen, recorded in lastError, when no backend is
// open.
#define ZELK_NEED_OPEN()                  \
  const InStatement statement(this); \
  if (!backend_) return finish(make(kFileNotOpen))

int File::set() { ZELK_NEED_OPEN(); return finish(backend_->setRecordOrder()); }
int File::set(int key) { ZELK_NEED_OPEN(); return finish(backend_->setKeyOrder(key, nullptr)); }
int File::setAt(int key) { ZELK_NEED_OPEN(); return finish(backend_->setKeyOrder(key, buf_)); }
int File::next() {
  ZELK_NEED_OPEN();
  // When the driver's nextPlain declines, next() falls back to the full read and its report.
  if (backend_->nextPlain(buf_)) return readPlainly();
  return reading(backend_->next(buf_));
}
int File::skip() {
  ZELK_NEED_OPEN();
  // skip reads into a scratch record, made once, so buf_ keeps what it holds.
  if (!scratch_) scratch_ = std::make_unique<char[]>(decl_.recordSize);
  return reading(backend_->skip(scratch_.get()));
}
int File::previous() { ZELK_NEED_OPEN(); return reading(backend_->previous(buf_)); }
int File::get(int key) { ZELK_NEED_OPEN(); return found(backend_->get(key, buf_)); }
int File::add() { ZELK_NEED_OPEN(); return found(backend_->add(buf_)); }
int File::put() {
  ZELK_NEED_OPEN();
  // After a failed read, PUT answers 33 instead of rewriting the record that was read earlier.
  if (!current_) return finish(make(kRecordNotAvailable));
  return finish(backend_->put(buf_));
}
int File::erase() {
  ZELK_NEED_OPEN();
  if (!current_) return finish(make(kRecordNotAvailable));
  return finish(backend_->erase());
}
int File::flush() { ZELK_NEED_OPEN(); return finish(backend_->flush()); }
int File::lock() {
  ZELK_NEED_OPEN();
  const int r = finish(backend_->lock());
  // Only LOCKs the backend granted are counted.
  if (r == 0) ++locks_;
  return r;
}
int File::unlock() {
  ZELK_NEED_OPEN();
  // The count drops even when the backend's unlock fails, and an unmatched UNLOCK never takes it
  // below zero.
  if (locks_ > 0) --locks_;
  return finish(backend_->unlock());
}
int File::rollback() {
  ZELK_NEED_OPEN();
  ErrorState e = backend_->rollback();
  // Only a successful rollback drops the LOCKs; a driver that answers kNotSupported keeps them.
  if (e.code == 0) locks_ = 0;
  return finish(std::move(e));
}
int File::reset(std::string_view p) { ZELK_NEED_OPEN(); return finish(backend_->reset(p)); }
int File::reget(std::string_view p) { ZELK_NEED_OPEN(); return reading(backend_->reget(p, buf_)); }
int File::hold(std::string_view p) { ZELK_NEED_OPEN(); return finish(backend_->hold(p)); }
int File::release(std::string_view p) { ZELK_NEED_OPEN(); return finish(backend_->release(p)); }
int File::heldElsewhere(std::string_view p, bool& held) {
  // The output is set before the open check, so the caller sees false even when the statement
  // fails.
  held = false;
  ZELK_NEED_OPEN();
  return finish(backend_->heldElsewhere(p, held));
}

int File::highestNumber(int key, std::int64_t& n) {
  n = 0;
  ZELK_NEED_OPEN();
  return finish(backend_->highestNumber(key, n));
}

int File::droppedRecords(bool& dropped) {
  dropped = false;
  ZELK_NEED_OPEN();
  return finish(backend_->droppedRecords(dropped));
}

#undef ZELK_NEED_OPEN

int File::send(std::string_view command, std::string* reply) {
  const InStatement statement(this);
  if (!backend_) return finish(make(kFileNotOpen));
  std::string r;
  ErrorState e = backend_->send(command, r);
  // The reply is handed over even on failure, holding whatever the backend left in it.
  if (reply) *reply = std::move(r);
  return finish(std::move(e));
}

std::uint64_t File::records() {
  const InStatement statement(this);
  if (!backend_) {
    finish(make(kFileNotOpen));
    // A closed file counts 0 records and leaves 37 in lastError; otherwise n holds what the
    // backend left, starting from 0.
    return 0;
  }
  std::uint64_t n = 0;
  finish(backend_->records(n));
  return n;
}

// These three set no statement file and leave lastError alone. A closed file has no position and
// nothing to watch, and counts as at its end.
std::string File::position() { return backend_ ? backend_->position() : std::string(); }
void File::watch() {
  if (backend_) backend_->watch();
}
bool File::eof() const { return backend_ ? backend_->eof() : true; }

}  // namespace zelk::storage
