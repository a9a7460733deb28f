// A record keeps one identity for its life: a position, and the current record of an
// open, name that record and never the one another process adds into its freed slot;
// the file keeps the highest value a numbered key ever held, across opens and builds.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "layouts.h"

namespace zelk::dat21test {
namespace {

// Another process's work on the file, waited for: its exit code (0 when it went
// through).
int elsewhere(const std::string& path, const std::function<bool(Opened<PrtRec>&)>& work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    Opened<PrtRec> f(prtReclaim, path);
    _exit(f.open(kShared) == 0 && work(f) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool replaceSecond(Opened<PrtRec>& f) {
  f.rec = prt(2);
  if (f.get(0) != 0 || f.erase() != 0) return false;
  f.rec = prt(9, "the new tenant");
  return f.add() == 0;
}

TEST_F(Dat21Test, AReadAtAPositionNeverGivesTheRecordThatTookTheSlot) {
  struct Case {
    const char* name;
    bool watched;
    int put, erased;  // the answers after the slot was used again
  };
  const Case cases[] = {
      {"unwatched", false, kRecordNotAvailable, kRecordNotAvailable},
      {"watched", true, kRecordChanged, kRecordChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeFile<PrtRec>(prtReclaim, "prt.dat", {prt(1, "one"), prt(2, "two"), prt(3, "three")});
    Opened<PrtRec> f(prtReclaim, path("prt.dat"));
    ASSERT_EQ(f.open(kShared), 0);
    f.rec = prt(2);
    if (c.watched) f.watch();
    ASSERT_EQ(f.get(0), 0);
    const std::string at = f.position();
    ASSERT_EQ(elsewhere(path("prt.dat"), replaceSecond), 0);
    // The new record is in the second slot, and is read there in record order.
    EXPECT_EQ(prtCodes(f, -1), (std::vector<int>{1, 9, 3}));
    f.rec = prt(2);
    ASSERT_EQ(f.get(0), kRecordNotFound);
    // The current record, read before the other process acted.
    f.rec = prt(2, "two");
    if (c.watched) f.watch();
    ASSERT_EQ(f.reget(at), kRecordNotAvailable);
    Opened<PrtRec> g(prtReclaim, path("prt.dat"));
    ASSERT_EQ(g.open(kShared), 0);
    g.rec = prt(1);
    ASSERT_EQ(g.get(0), 0);
    const std::string first = g.position();
    // A record read, then its slot used again elsewhere: PUT and DELETE refuse.
    g.set();
    ASSERT_EQ(g.next(), 0);
    if (c.watched) g.watch();
    ASSERT_EQ(g.next(), 0);  // the second slot: the new tenant, 9
    ASSERT_EQ(g.rec.KOD.get(), 9);
    ASSERT_EQ(elsewhere(path("prt.dat"), [](Opened<PrtRec>& o) {
                o.rec = prt(9);
                if (o.get(0) != 0 || o.erase() != 0) return false;
                o.rec = prt(10, "the next tenant");
                return o.add() == 0;
              }),
              0);
    g.rec = prt(9, "changed");
    EXPECT_EQ(g.put(), c.put);
    EXPECT_EQ(g.erase(), c.erased);
    EXPECT_EQ(g.reget(first), 0);  // the first record is still itself
    EXPECT_EQ(prtCodes(g, -1), (std::vector<int>{1, 10, 3}));
  }
}

TEST_F(Dat21Test, TheFileKeepsTheHighestNumberAKeyEverHeld) {
  makeFile<PrtRec>(prtReclaim, "prt.dat", {prt(1), prt(2), prt(7)});
  std::int64_t highest = 0;
  {
    Opened<PrtRec> f(prtReclaim, path("prt.dat"));
    ASSERT_EQ(f.open(kShared), 0);
    ASSERT_EQ(f.highestNumber(0, highest), 0);
    EXPECT_EQ(highest, 7);
    f.rec = prt(7);
    ASSERT_EQ(f.get(0), 0);
    ASSERT_EQ(f.erase(), 0);
    f.rec = prt(2);
    ASSERT_EQ(f.get(0), 0);
    f.rec = prt(8);  // a change counts as much as an add
    ASSERT_EQ(f.put(), 0);
    f.rec = prt(2);
    ASSERT_EQ(f.get(0), kRecordNotFound);
    f.rec = prt(8);
    ASSERT_EQ(f.get(0), 0);
    ASSERT_EQ(f.erase(), 0);
  }
  // Another process, a later open, and a build all find it.
  EXPECT_EQ(elsewhere(path("prt.dat"), [](Opened<PrtRec>& o) {
              std::int64_t h = 0;
              return o.highestNumber(0, h) == 0 && h == 8;
            }),
            0);
  Opened<PrtRec> f(prtReclaim, path("prt.dat"));
  ASSERT_EQ(f.build(), 0);
  ASSERT_EQ(f.open(kShared), 0);
  ASSERT_EQ(f.highestNumber(0, highest), 0);
  EXPECT_EQ(highest, 8);
  EXPECT_EQ(prtCodes(f), (std::vector<int>{1}));
}

}  // namespace
}  // namespace zelk::dat21test
