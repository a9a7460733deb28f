// An import that does not finish is never shown as a finished one: a run marks the
// firm's folder before it deletes anything and clears the mark after its last write.
// A run killed at any point (a real process), or stopped by a full disk, leaves the
// mark; the postings list and the import window of every station then say that the
// last import did not finish, and the list shows nothing of the mixed files. While a
// run lives elsewhere its mark says it is under way, and no station is told anything.
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dictionary/importmark.h"
#include "import/loko.h"
#include "import/writer.h"
#include "tests/postings/fixture.h"

namespace zelk::test {
namespace {

constexpr const char* kUnfinished = "Импорт не завершен";

// Where the child run stops for its kill: a posting's count, or a step of the run.
int stopPipe = -1;
std::int16_t stopAtCount = 0;
import::Step stopAtStep = import::Step::Marking;
bool stopOnStep = false;

[[noreturn]] void stopHere() {
  if (::write(stopPipe, "s", 1) != 1) _exit(5);
  for (;;) pause();
}

class UnfinishedImport : public PostingsTest {
 protected:
  // A statement of n documents whose purposes carry tag, with its incoming balance.
  std::string statement(const std::string& name, int n, const std::string& tag, const std::string& balance) {
    std::string s;
    for (int i = 1; i <= n; ++i)
      s += lokoGroup({balance, std::to_string(i), "01-03-2024", "10.00", tag + " " + std::to_string(i),
                      "ООО " + tag + " " + std::to_string(i), "ООО Мы"});
    return write(name, s);
  }

  import::ImportResult importHere(const std::string& path) {
    openFiles();
    const import::ImportResult r = import::runLoko(path, accounts, {});
    dict::Relate::PRT->Close();
    dict::Relate::LVO->Close();
    dict::Relate::DBI->Close();
    return r;
  }

  // A run of another process, stopped where the stop variables say; the test kills
  // it with kill(). Returns false when it did not reach its stop.
  bool startStopped(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    std::fflush(nullptr);
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      stopPipe = ready[1];
      if (dict::Relate::DBI->Open() != 0 || dict::Relate::LVO->Open() != 0 || dict::Relate::PRT->Open() != 0)
        _exit(2);
      if (stopOnStep)
        import::watchSteps([](import::Step s) {
          if (s == stopAtStep) stopHere();
        });
      import::runLoko(path, accounts, [](std::int16_t n) {
        if (!stopOnStep && n == stopAtCount) stopHere();
      });
      _exit(3);  // the run ended without reaching its stop
    }
    close(ready[1]);
    char c = 0;
    const bool stopped = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return stopped;
  }
  void kill() {
    ::kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
  }

  // The postings list opened where it must not show (no step of the user waits for
  // it: a list that opens fails the test): the captions of the boxes it showed.
  std::vector<std::string> listRefused() {
    boxes.clear();
    runList();
    return boxCaptions();
  }

  pid_t child_ = -1;
};

// The program killed as it starts writing postings, in the middle of a large run
// (after several write-backs), and between the flush of the postings and that of the
// counterparty rows.
TEST_F(UnfinishedImport, AKilledRunLeavesTheMarkAndNoStationShowsItsFilesAsAStatement) {
  struct Point {
    const char* name;
    bool onStep;
    std::int16_t count;
    import::Step step;
  } points[] = {
      {"as it starts writing postings", false, 1, import::Step::Marking},
      {"in the middle of a large run", false, 12000, import::Step::Marking},
      {"between its flushes", true, 0, import::Step::PostingsFlushed},
  };
  const std::string february = statement("feb.txt", 3000, "Февраль", "1000.00");
  const std::string march = statement("mar.txt", 20000, "Март", "2000.00");
  const std::string april = statement("apr.txt", 3, "Апрель", "3000.00");
  for (const Point& p : points) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(importHere(february).outcome, import::Outcome::Done);
    EXPECT_EQ(dict::importMark(), storage::MarkState::None);
    stopOnStep = p.onStep;
    stopAtCount = p.count;
    stopAtStep = p.step;
    ASSERT_TRUE(startStopped(march));

    // Meanwhile another station: the run is under way, nobody is told anything.
    EXPECT_EQ(dict::importMark(), storage::MarkState::UnderWay);
    std::string lineWhileRunning = "?";
    boxes.clear();
    on(kLokoTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      lineWhileRunning = text(w, "?MESSAGE");
      u.press(w, "?CANCELBUTTON");
    });
    import::LOKO();
    EXPECT_EQ(lineWhileRunning, "");
    EXPECT_EQ(boxes.count(), 0u);

    kill();
    EXPECT_EQ(dict::importMark(), storage::MarkState::CutShort);
    EXPECT_TRUE(std::filesystem::exists(dir / dict::kImportMarkName));

    // The list says so and shows nothing of the mixed files.
    EXPECT_EQ(listRefused(), std::vector<std::string>{kUnfinished});
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(dir.path().string()), std::string::npos);

    // So does the import window, until a run finishes; then the list shows that run.
    boxes.clear();
    std::string lineAtOpen, lineAfterRun;
    std::vector<std::string> boxesAtOpen, listRow;
    on(kLokoTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      lineAtOpen = text(w, "?MESSAGE");
      boxesAtOpen = boxCaptions();
      u.answerFile(april);
      u.press(w, "?LOOKUPFILE");
    });
    on(kLokoTitle, [&](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?BUTTON4"); });
    on(kPostingsListTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      if (w.rowCount(w.number("?BROWSE:1")) > 0) listRow = cells(w, 1);
      u.close(w);
    });
    on(kLokoTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      lineAfterRun = text(w, "?MESSAGE");
      u.press(w, "?CANCELBUTTON");
    });
    import::LOKO();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(lineAtOpen, kUnfinished);
    EXPECT_EQ(boxesAtOpen, std::vector<std::string>{kUnfinished});
    EXPECT_EQ(lineAfterRun, "Задание выполнено");
    ASSERT_EQ(listRow.size(), 8u);
    EXPECT_EQ(listRow[7], "Апрель 1");
    EXPECT_EQ(dict::importMark(), storage::MarkState::None);
    EXPECT_FALSE(std::filesystem::exists(dir / dict::kImportMarkName));
    EXPECT_EQ(boxCaptions(), std::vector<std::string>{kUnfinished});
  }
  import::watchSteps(nullptr);
}

// Killed before its mark (the files read through, nothing deleted yet): the previous
// statement stands whole and is shown as it was, without a word.
TEST_F(UnfinishedImport, AKillBeforeTheMarkLeavesThePreviousStatementWhole) {
  ASSERT_EQ(importHere(statement("feb.txt", 300, "Февраль", "1000.00")).outcome, import::Outcome::Done);
  stopOnStep = true;
  stopAtStep = import::Step::Marking;
  ASSERT_TRUE(startStopped(statement("mar.txt", 500, "Март", "2000.00")));
  EXPECT_EQ(dict::importMark(), storage::MarkState::None);
  kill();
  import::watchSteps(nullptr);
  EXPECT_EQ(dict::importMark(), storage::MarkState::None);
  boxes.clear();
  std::string rows, first, balance;
  on(kPostingsListTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    rows = text(w, "?N_STR");
    first = cells(w, 1)[7];
    balance = text(w, "?LVO:OST");
    balance.erase(0, balance.find_first_not_of(' '));
    rows.erase(0, rows.find_first_not_of(' '));
    u.close(w);
  });
  runList();
  EXPECT_TRUE(user.finished());
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(rows, "300");
  EXPECT_EQ(first, "Февраль 1");
  EXPECT_EQ(balance, "1,000.00");
}

// A mark that cannot be set (here a folder in the way of the name it is written under)
// ends the run before anything is deleted: the previous statement stays whole.
TEST_F(UnfinishedImport, ARunThatCannotMarkTheFolderDeletesNothing) {
  ASSERT_EQ(importHere(statement("feb.txt", 3, "Февраль", "1000.00")).outcome, import::Outcome::Done);
  std::filesystem::create_directory(dir / (std::string(dict::kImportMarkName) + ".new"));
  const import::ImportResult r = importHere(statement("mar.txt", 5, "Март", "2000.00"));
  EXPECT_EQ(r.outcome, import::Outcome::Failed);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->message, fw::msg::kFileAccess);
  EXPECT_NE(r.failure->file.find(dict::kImportMarkName), std::string::npos);
  EXPECT_EQ(dict::importMark(), storage::MarkState::None);
  EXPECT_EQ(purposes(), (std::vector<std::string>{"Февраль 1", "Февраль 2", "Февраль 3"}));
}

// A list open while another station's run is cut short: its next filling (here on
// the return from the posting form) says so and the list closes.
TEST_F(UnfinishedImport, AnOpenListClosesAtItsNextFillingOnceARunWasCutShort) {
  ASSERT_EQ(importHere(statement("feb.txt", 3, "Февраль", "1000.00")).outcome, import::Outcome::Done);
  on(kPostingsListTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    // What another station's run killed after its mark leaves: a mark no run holds.
    std::ofstream(dir / dict::kImportMarkName) << "cut short";
    u.doubleClick(w, "?BROWSE:1", 1);
  });
  on(kFormTitle, [&](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?CANCEL"); });
  boxes.clear();
  runList();
  EXPECT_TRUE(user.finished());
  EXPECT_EQ(boxCaptions(), std::vector<std::string>{kUnfinished});
}

// The firm's folder on a small file system of its own, which a run fills up.
class FullDisk : public UnfinishedImport {
 protected:
  void TearDown() override {
    UnfinishedImport::TearDown();
    if (mounted_) umount2(mnt_.path().c_str(), MNT_DETACH);
  }
  // False (and why) when no file system can be mounted here.
  bool mountFolder(std::string& why) {
    if (geteuid() != 0) {
      why = "mounting a file system needs root";
      return false;
    }
    if (mount("tmpfs", mnt_.path().c_str(), "tmpfs", 0, "size=4m") != 0) {
      why = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    dict::P_DBI = mnt_ / "dbi.dbf";
    dict::P_PRT = mnt_ / "prt.dat";
    dict::P_LVO = mnt_ / "lvo.dat";
    return storage::dbase::driver().create(dict::DBI_DECL, mnt_ / "dbi.dbf").code == 0;
  }
  // Leaves about room bytes free on it.
  void fillUpTo(std::size_t room) {
    std::FILE* f = std::fopen((mnt_ / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    static const char block[4096] = {};
    struct statvfs st;
    while (statvfs(mnt_.path().c_str(), &st) == 0 && st.f_bavail * st.f_frsize > room &&
           std::fwrite(block, 1, sizeof block, f) == sizeof block)
      std::fflush(f);
    std::fclose(f);
  }
  void freeSpace() { std::filesystem::remove(mnt_ / "filler"); }

  TempDir mnt_;
  bool mounted_ = false;
};

// A run that meets a full disk ends with its failure and leaves the mark; no window
// opened afterwards ends the program; once space is free a run finishes and clears it.
TEST_F(FullDisk, ARunThatMeetsAFullDiskLeavesTheMarkAndEndsNoWindow) {
  std::string why;
  if (!mountFolder(why)) GTEST_SKIP() << why;
  ASSERT_EQ(importHere(statement("feb.txt", 200, "Февраль", "1000.00")).outcome, import::Outcome::Done);
  fillUpTo(256 << 10);
  const import::ImportResult r = importHere(statement("mar.txt", 20000, "Март", "2000.00"));
  EXPECT_EQ(r.outcome, import::Outcome::Failed);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->error.fileCode, ENOSPC);
  EXPECT_EQ(dict::importMark(), storage::MarkState::CutShort);
  EXPECT_EQ(listRefused(), std::vector<std::string>{kUnfinished});

  // The import window says so, then finds the counterparty file damaged and cannot
  // rebuild it on the full disk: it says that too and does not open.
  boxes.clear();
  import::LOKO();
  EXPECT_EQ(boxCaptions(), (std::vector<std::string>{kUnfinished, "Неверный ключ", "Ошибка доступа к файлу"}));
  ASSERT_EQ(boxes.boxes().size(), 3u);
  EXPECT_NE(cp::toUtf8(boxes.boxes()[2].text).find(std::strerror(ENOSPC)), std::string::npos);

  freeSpace();
  boxes.clear();
  EXPECT_EQ(importHere(statement("apr.txt", 3, "Апрель", "3000.00")).outcome, import::Outcome::Done);
  EXPECT_EQ(dict::importMark(), storage::MarkState::None);
  EXPECT_EQ(boxCaptions(), std::vector<std::string>{"Неверный ключ"});  // now rebuilt
}

// A missing counterparty file on a full disk: the list says that it cannot be made,
// and does not open.
TEST_F(FullDisk, AListOverAFileThatCannotBeCreatedIsRefused) {
  std::string why;
  if (!mountFolder(why)) GTEST_SKIP() << why;
  ASSERT_EQ(importHere(statement("feb.txt", 3, "Февраль", "1000.00")).outcome, import::Outcome::Done);
  for (const char* f : {"prt.dat", "prt.K01"}) std::filesystem::remove(mnt_ / f);
  fillUpTo(0);
  boxes.clear();
  runList();
  EXPECT_EQ(boxCaptions(), std::vector<std::string>{"Ошибка доступа к файлу"});
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(cp::toUtf8(boxes.boxes()[0].text).find(std::strerror(ENOSPC)), std::string::npos);
}

// A damaged counterparty file on a full disk, with no import cut short: the list's
// open finds the damage and says that the file cannot be rebuilt; the list is refused
// and the program goes on.
TEST_F(FullDisk, AListOverAFileThatCannotBeRebuiltIsRefused) {
  std::string why;
  if (!mountFolder(why)) GTEST_SKIP() << why;
  ASSERT_EQ(importHere(statement("feb.txt", 3, "Февраль", "1000.00")).outcome, import::Outcome::Done);
  {
    std::fstream f(mnt_ / "prt.dat", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(storage::dat21::slotOffset(2, sizeof(dict::PrtRecord))));
    f.put('?');
  }
  fillUpTo(0);
  boxes.clear();
  runList();
  EXPECT_TRUE(user.finished());
  EXPECT_EQ(boxCaptions(), (std::vector<std::string>{"Неверный ключ", "Ошибка доступа к файлу"}));
}

// A run stopped by the limit keeps the postings before it, whole: it clears its mark.
TEST_F(UnfinishedImport, ARunStoppedAtTheLimitIsWholeAndClearsItsMark) {
  const std::string many = statement("many.txt", 32768, "Много", "1000.00");
  EXPECT_EQ(importHere(many).outcome, import::Outcome::TooMany);
  EXPECT_EQ(dict::importMark(), storage::MarkState::None);
}

}  // namespace
}  // namespace zelk::test
