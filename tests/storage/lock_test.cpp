// LOCK on both drivers that keep a file's write lock across statements (the 2.1
// files and the dBase tables): one table of cases, the same answers from both. LOCKs
// nest (the lock goes at the UNLOCK that matches the first), a read-only open takes
// the lock shared (others may read, none may write), and CLOSE lets every LOCK go.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/text.h"
#include "platform/storage/dat21/dat21.h"
#include "platform/storage/dbase/dbase.h"
#include "platform/storage/file.h"
#include "platform/storage/io.h"
#include "platform/storage/record.h"
#include "platform/storage/sharelock.h"
#include "support/tempdir.h"

namespace zelk::test {
namespace {

using namespace zelk::storage;

struct Row {
  Int16 KOD;
  Text<20> NAME;
};
const FieldDesc rowFields[] = {ZELK_FIELD(Row, KOD, "KOD=N(6.0)"), ZELK_FIELD(Row, NAME, "")};
const KeyComponent rowKey[] = {{0}};
const KeyDecl rowKeys[] = {{"KEY_1", rowKey, kOpt | kPrimary, ""}};
const FileDecl dat21Rows{"ROWS", "ROW", DriverKind::Dat21, sizeof(Row), rowFields, rowKeys, true, true, false, "rows.dat"};
const FileDecl dbaseRows{"ROWS", "ROW", DriverKind::Dbase, sizeof(Row), rowFields, {}, true, false, false, "rows.dbf"};

// What another open of the file may take now.
struct Others {
  bool read, write;
  bool operator==(const Others&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Others& o) {
  return os << "{read " << o.read << ", write " << o.write << "}";
}
Others othersMay(const std::string& path) {
  Fd fd(openRegular(path.c_str(), O_RDWR));
  ShareLock other;
  other.setWaitSeconds(0);
  if (other.acquire(fd.get(), mode::kReadWrite | mode::kDenyNone).code) return {false, false};
  Others o{};
  if ((o.write = other.lockWrite().code == 0)) other.unlockOne();
  if ((o.read = other.lockRead().code == 0)) other.unlockOne();
  other.release();
  return o;
}

enum class Op { Lock, Unlock, Close };
struct Step {
  Op op;
  int code;       // the statement's answer
  Others others;  // what others may take after it
};

constexpr Others kFree{true, true}, kWriteLocked{false, false}, kReadLocked{true, false};

TEST(Lock, BothDriversNestLockAndTakeItSharedOnAReadOnlyOpen) {
  registerDriver(DriverKind::Dat21, dat21::driver());
  registerDriver(DriverKind::Dbase, dbase::driver());
  struct Case {
    const char* name;
    bool readOnly;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"LOCK, LOCK, UNLOCK, UNLOCK", false,
       {{Op::Lock, 0, kWriteLocked}, {Op::Lock, 0, kWriteLocked}, {Op::Unlock, 0, kWriteLocked}, {Op::Unlock, 0, kFree}}},
      {"an UNLOCK too many", false, {{Op::Lock, 0, kWriteLocked}, {Op::Unlock, 0, kFree}, {Op::Unlock, 0, kFree}}},
      {"LOCK, LOCK, CLOSE", false, {{Op::Lock, 0, kWriteLocked}, {Op::Lock, 0, kWriteLocked}, {Op::Close, 0, kFree}}},
      {"read only: LOCK, LOCK, UNLOCK, UNLOCK", true,
       {{Op::Lock, 0, kReadLocked}, {Op::Lock, 0, kReadLocked}, {Op::Unlock, 0, kReadLocked}, {Op::Unlock, 0, kFree}}},
      {"read only: LOCK, CLOSE", true, {{Op::Lock, 0, kReadLocked}, {Op::Close, 0, kFree}}},
  };
  for (const FileDecl* decl : {&dat21Rows, &dbaseRows}) {
    TempDir dir;
    const std::string path = dir / std::string(decl->defaultName);
    Row rec;
    File f(*decl, reinterpret_cast<char*>(&rec));
    f.setNameSource([&] { return path; });
    ASSERT_EQ(f.create(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(decl->defaultName) + ": " + c.name);
      ASSERT_EQ(f.open(c.readOnly ? mode::kRead | mode::kDenyNone : mode::kReadWrite | mode::kDenyNone), 0);
      for (const Step& s : c.steps) {
        const int code = s.op == Op::Lock ? f.lock() : s.op == Op::Unlock ? f.unlock() : f.close();
        EXPECT_EQ(code, s.code);
        EXPECT_EQ(othersMay(path), s.others);
      }
      if (f.isOpen()) f.close();
    }
  }
}

}  // namespace
}  // namespace zelk::test
