// A file of the container's version 1, written by the build of that version
// (tests/fixtures/dat21-v1), upgraded at its first open for writing: nothing lost,
// the record numbers kept, the free slots used again, and no header left that a
// build of version 1 reads.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "layouts.h"
#include "platform/storage/dat21/format.h"
#include "platform/storage/dat21/position.h"
#include "platform/storage/sharelock.h"

namespace zelk::dat21test {
namespace {

namespace fs = std::filesystem;

fs::path fixtures() {
  if (const char* f = std::getenv("ZELK_TEST_FIXTURES")) return f;
  return fs::path(__FILE__).parent_path().parent_path() / "fixtures";
}

// What the rows of the file read back as, in the order of KEY_1: code, account,
// firm, record number.
struct Row {
  int kod;
  std::string nomer;
  int fir;
  std::uint64_t recno;
  bool operator==(const Row&) const = default;
};
std::vector<Row> rows(Opened<PlnRec>& f) {
  std::vector<Row> out;
  f.set(0);
  while (f.next() == 0)
    out.push_back({f.rec.KOD.get(), std::string(trimRight(f.rec.NOMER.view())), f.rec.FIR.get(),
                   dat21::recordAt(f.position())});
  return out;
}

class UpgradeTest : public Dat21Test {
 protected:
  void SetUp() override {
    Dat21Test::SetUp();
    for (const char* n : {"pln.dat", "pln.K01", "pln.K02"})
      fs::copy_file(fixtures() / "dat21-v1" / n, dir / n);
  }
  std::string data() const { return path("pln.dat"); }
};

TEST_F(UpgradeTest, AFileOfVersionOneIsUpgradedAtItsFirstOpenForWriting) {
  const std::string before = readAll(data());
  {
    // Read only: refused, saying why, and left as it is.
    Opened<PlnRec> f(plnDecl, data());
    EXPECT_EQ(f.open(mode::kRead | mode::kDenyNone), kInvalidDataFile);
    EXPECT_NE(lastError().text.find("older version"), std::string::npos) << lastError().text;
    EXPECT_EQ(readAll(data()), before);
  }
  const std::vector<Row> expected = {{1, "50", 1, 1}, {3, "60", 1, 3}, {4, "62", 1, 4}, {5, "90", 2, 5}};
  {
    Opened<PlnRec> f(plnDecl, data());
    ASSERT_EQ(f.open(kShared), 0);
    EXPECT_EQ(rows(f), expected);
    std::int64_t highest = 0;
    ASSERT_EQ(f.highestNumber(0, highest), 0);
    EXPECT_EQ(highest, 5);  // the highest code the file held when it was upgraded
  }
  // The header is of version 2 in both copies; no copy of version 1 is left, so a
  // station still running the build of version 1 (whose header reading is kept here
  // as pickOldHeader) finds no header it knows: Invalid Data File, never a rebuild.
  const std::string after = readAll(data());
  const auto* bytes = reinterpret_cast<const unsigned char*>(after.data());
  dat21::DataHeader h;
  bool bothSound = false;
  ASSERT_TRUE(dat21::pickHeader(bytes, h, &bothSound));
  EXPECT_TRUE(bothSound);
  EXPECT_EQ(h.version, dat21::kVersion);
  EXPECT_FALSE(dat21::pickOldHeader(bytes, h));
  // Opened again: as it was, not upgraded twice; the two free slots are taken by the
  // next adds (lowest first, as the build chains them), each record a new identity.
  Opened<PlnRec> f(plnDecl, data());
  ASSERT_EQ(f.open(kShared), 0);
  EXPECT_EQ(rows(f), expected);
  EXPECT_EQ(readAll(data()), after);
  std::vector<std::uint64_t> serials;
  for (int kod : {7, 8, 9}) {
    f.rec = pln(kod, std::to_string(kod * 10), "new", 3);
    ASSERT_EQ(f.add(), 0);
    std::uint64_t key = 0, serial = 0;
    bool keyed = false;
    dat21::Cursor c;
    ASSERT_TRUE(dat21::decodePosition(f.position(), keyed, key, serial, c));
    serials.push_back(serial);
    EXPECT_EQ(c.lowRec, kod == 7 ? 2u : kod == 8 ? 6u : 7u);
  }
  // The four kept records have their record numbers (1, 3, 4, 5) as identities; new
  // ones come after every slot of the file (6).
  EXPECT_EQ(serials, (std::vector<std::uint64_t>{7, 8, 9}));
}

TEST_F(UpgradeTest, AnUpgradeInterruptedBeforeItsHeaderLeavesTheFileOfVersionOne) {
  // The slots of version 2 written past the old ones, the header not yet: an
  // interrupted upgrade. The file still reads as version 1, and the next open for
  // writing upgrades it whole.
  const std::string before = readAll(data());
  std::string grown = before;
  grown.resize(8192, '\0');
  grown += std::string(600, 'A');
  writeAll(data(), grown);
  dat21::DataHeader h;
  ASSERT_TRUE(dat21::pickOldHeader(reinterpret_cast<const unsigned char*>(grown.data()), h));
  Opened<PlnRec> f(plnDecl, data());
  ASSERT_EQ(f.open(kShared), 0);
  EXPECT_EQ(rows(f), (std::vector<Row>{{1, "50", 1, 1}, {3, "60", 1, 3}, {4, "62", 1, 4}, {5, "90", 2, 5}}));
}

// A station of the build before the upgrade holds a reserved row by its record number;
// once another station upgraded the file under it, that row and no other is seen held.
TEST_F(UpgradeTest, AnOldStationsHeldRowStaysHeldAfterTheUpgrade) {
  for (std::uint64_t heldRecno : {1u, 3u, 4u, 5u}) {  // slot 2 is free: identities could shift
    SCOPED_TRACE(heldRecno);
    for (const char* n : {"pln.dat", "pln.K01", "pln.K02"})
      fs::copy_file(fixtures() / "dat21-v1" / n, dir / n, fs::copy_options::overwrite_existing);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {  // the old station: its open, and its hold of the row it added
      const int fd = ::open(data().c_str(), O_RDWR);
      ShareLock share;
      const bool held = fd >= 0 && share.acquire(fd, kShared).code == 0 && share.hold(heldRecno).code == 0;
      char c = held ? 'h' : 'x';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      _exit(read(go[0], &c, 1) == 1 && held ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');
    {
      Opened<PlnRec> f(plnDecl, data());
      ASSERT_EQ(f.open(kShared), 0);  // upgraded
      f.set(0);
      std::vector<std::uint64_t> held;
      while (f.next() == 0) {
        bool h = false;
        ASSERT_EQ(f.heldElsewhere(f.position(), h), 0);
        if (h) held.push_back(dat21::recordAt(f.position()));
      }
      EXPECT_EQ(held, std::vector<std::uint64_t>{heldRecno});
    }
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int p : {ready[0], ready[1], go[0], go[1]}) ::close(p);
  }
}

// A key file missing beside the file of version 1, or the upgrade cut short after a
// header copy of version 2 (before the second copy, or before the build of the keys):
// the file opens for writing, rebuilt where it must be, with every record and its
// number.
TEST_F(UpgradeTest, AnUpgradeWithoutAKeyFileOrCutShortAfterItsHeaderStillOpens) {
  const std::string old = readAll(data()), oldK01 = readAll(path("pln.K01")), oldK02 = readAll(path("pln.K02"));
  std::string upgraded;
  {
    Opened<PlnRec> f(plnDecl, data());
    ASSERT_EQ(f.open(kShared), 0);
  }
  upgraded = readAll(data());
  // The upgraded file as the upgrade leaves it before its build: the keys not yet
  // committed, in header copy 0 alone (copy 1 still the first old slots) or in both.
  const auto uncommitted = [&](std::string bytes, bool secondCopy) {
    dat21::DataHeader h;
    EXPECT_TRUE(dat21::pickHeader(reinterpret_cast<const unsigned char*>(bytes.data()), h));
    h.keys = {};
    h.generation = 1000;
    dat21::encodeHeader(h, reinterpret_cast<unsigned char*>(bytes.data()));
    if (secondCopy) {
      h.generation = 1001;
      dat21::encodeHeader(h, reinterpret_cast<unsigned char*>(bytes.data()) + dat21::kHeaderCopySize);
    } else {
      // Still the first old slots there, and the zeros up to the new ones.
      std::string first = old.substr(dat21::kHeaderCopySize, dat21::kHeaderCopySize);
      first.resize(dat21::kHeaderCopySize, '\0');
      bytes.replace(dat21::kHeaderCopySize, dat21::kHeaderCopySize, first);
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool k02;
  } cases[] = {
      {"version 1 without pln.K02", old, false},
      {"cut short before the second header copy", uncommitted(upgraded, false), true},
      {"cut short before the build of the keys", uncommitted(upgraded, true), true},
  };
  const std::vector<Row> expected = {{1, "50", 1, 1}, {3, "60", 1, 3}, {4, "62", 1, 4}, {5, "90", 2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(data(), c.bytes);
    writeAll(path("pln.K01"), oldK01);
    fs::remove(path("pln.K02"));
    if (c.k02) writeAll(path("pln.K02"), oldK02);
    Opened<PlnRec> f(plnDecl, data());
    const int opened = f.open(kShared);
    EXPECT_TRUE(opened == 0 || opened == kKeysMustBeRebuilt) << opened;
    if (opened != 0) {
      ASSERT_EQ(f.build(), 0);
      ASSERT_EQ(f.open(kShared), 0);
    }
    EXPECT_EQ(rows(f), expected);
    std::int64_t highest = 0;
    ASSERT_EQ(f.highestNumber(0, highest), 0);
    EXPECT_EQ(highest, 5);
    f.rec = pln(6, "70", "new", 1);
    ASSERT_EQ(f.add(), 0);
    f.close();
    ASSERT_EQ(f.open(kShared), 0);
    EXPECT_EQ(rows(f).size(), 5u);
  }
}

}  // namespace
}  // namespace zelk::dat21test

namespace zelk::dat21test {
namespace {

// A file of a version later than this build's is refused, saying so, and left as it
// is; so is its build.
TEST_F(Dat21Test, AFileOfALaterVersionIsRefusedAndLeftAsItIs) {
  makeFile<PrtRec>(prtReclaim, "prt.dat", {prt(1, "one")});
  const std::string data = dat21::dataPath(path("prt.dat"));
  std::string bytes = readAll(data);
  auto* b = reinterpret_cast<unsigned char*>(bytes.data());
  dat21::DataHeader h;
  ASSERT_TRUE(dat21::pickHeader(b, h));
  h.version = dat21::kVersion + 1;
  for (std::size_t copy = 0; copy < 2; ++copy) dat21::encodeHeader(h, b + copy * dat21::kHeaderCopySize);
  writeAll(data, bytes);
  Opened<PrtRec> f(prtReclaim, path("prt.dat"));
  for (std::uint8_t m : {kShared, std::uint8_t(mode::kRead | mode::kDenyNone)}) {
    EXPECT_EQ(f.open(m), kInvalidDataFile);
    EXPECT_NE(lastError().text.find("newer version"), std::string::npos) << lastError().text;
  }
  EXPECT_EQ(f.build(), kInvalidDataFile);
  EXPECT_EQ(readAll(data), bytes);
}

}  // namespace
}  // namespace zelk::dat21test
