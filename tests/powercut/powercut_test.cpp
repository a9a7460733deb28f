// A power cut in the middle of what the user does: an action is played by zelk-script
// in a child process whose writes, syncs and renames of the firm's folder are
// recorded; the folder is then rebuilt as a power cut could leave it at every sync
// and at the end (the synced writes with each later one alone, and with all later ones
// but one), and each state is opened with the program's storage: every file opens
// (after the build where the open asks for it), every key holds exactly the records,
// every record is the one before the action, the one after it or a number's reserving
// row, and once the action's last sync is done what it confirmed is there. An import's
// files without its unfinished-run mark are one whole run, the one before or the new.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dictionary/declarations.h"
#include "dictionary/files.h"
#include "dictionary/importmark.h"
#include "platform/storage/file.h"
#include "powercut/recorder.h"
#include "powercut/replay.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "tools/zelk-script/runner.h"

namespace zelk::test {
namespace {

namespace fs = std::filesystem;
using powercut::CutState;
using powercut::Replay;
using storage::FileDecl;

// The files an action may touch, by their names in the firm's folder.
struct Known {
  const char* name;
  const FileDecl* decl;
  bool reserves;  // an add reserves its number with a row blank but for it
};
const Known kFiles[] = {
    {"F_NAME.DAT", &dict::F_NAME_DECL, true}, {"pln.dat", &dict::PLN_DECL, true}, {"prt.dat", &dict::PRT_DECL, true},
    {"lvo.dat", &dict::LVO_DECL, false},      {"dbi.dbf", &dict::DBI_DECL, false},
};

// A file's records as the program reads them, in record order and in each key's.
struct Read {
  bool opened = false;
  bool rebuilt = false;
  std::vector<std::string> records;
  std::vector<std::vector<std::string>> byKey;
  std::string problem;
};

Read readFile(const Known& k, const std::string& path) {
  Read r;
  const FileDecl& d = *k.decl;
  std::vector<char> buf(d.recordSize);
  storage::File f(d, buf.data());
  f.setNameSource([path] { return path; });
  const std::uint8_t mode = storage::mode::kReadWrite | storage::mode::kDenyNone;
  int e = f.open(mode);
  if (e == storage::kKeysMustBeRebuilt) {
    r.rebuilt = true;
    if (int b = f.build(); b != 0) {
      r.problem = "the build failed: " + std::to_string(b);
      return r;
    }
    e = f.open(mode);
  }
  if (e != 0) {
    r.problem = "does not open: " + std::to_string(e);
    return r;
  }
  r.opened = true;
  auto through = [&](std::vector<std::string>& out) {
    while ((e = f.next()) == 0) out.emplace_back(buf.data(), buf.size());
    if (e != storage::kRecordNotAvailable && r.problem.empty()) r.problem = "a read answers " + std::to_string(e);
  };
  f.set();
  through(r.records);
  r.byKey.resize(d.keys.size());
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    f.set(static_cast<int>(i));
    through(r.byKey[i]);
  }
  f.close();
  return r;
}

// Whether the record is blank in every field of the key: an OPT key leaves it out.
bool blankIn(const FileDecl& d, const storage::KeyDecl& key, const std::string& rec) {
  std::vector<char> blank(d.recordSize);
  storage::clearRecord(d, blank.data());
  for (const storage::KeyComponent& c : key.components) {
    const storage::FieldDesc& f = d.fields[static_cast<std::size_t>(c.field)];
    if (rec.compare(f.offset, f.size, blank.data() + f.offset, f.size) != 0) return false;
  }
  return true;
}

// A row that reserves a number: blank but for the first key's fields.
bool reserving(const FileDecl& d, const std::string& rec) {
  std::vector<char> blank(d.recordSize);
  storage::clearRecord(d, blank.data());
  std::string r = rec;
  for (const storage::KeyComponent& c : d.keys[0].components) {
    const storage::FieldDesc& f = d.fields[static_cast<std::size_t>(c.field)];
    r.replace(f.offset, f.size, blank.data() + f.offset, f.size);
  }
  return r == std::string(blank.data(), blank.size());
}

std::multiset<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    dict::registerDrivers();
    fs::create_directories(firm);
    fs::copy_file(examples + "/loko/dbi.dbf", firm + "/dbi.dbf");
    fs::copy_file(examples + "/loko/vypiska.txt", dir / "first.txt");
    writeAll(dir / "second.txt", secondStatement());
  }

  // The example statement with other amounts, another balance and a fifth document.
  std::string secondStatement() const {
    std::string s = readAll(examples + "/loko/vypiska.txt");
    auto swap = [&](const std::string& from, const std::string& to) {
      const std::size_t at = s.find(from);
      if (at != std::string::npos) s.replace(at, from.size(), to);
    };
    swap("350000.00", "512000.00");
    swap("125000.00", "7000.00");
    swap("-48300.50", "-300.25");
    std::string last = s.substr(s.rfind("426699.50"));
    const std::size_t number = last.find("\n4") + 1;
    last.replace(number, 1, "5");
    last.replace(last.find("-1250.00"), 8, "-99.00");
    if (!s.empty() && s.back() != '\n') s += "\r\n";
    return s + last;
  }

  // A statement of n documents, received and paid in turn, each with its own
  // counterparty: enough to write back in several blocks and to rewrite a key log.
  static std::string longStatement(int n, const std::string& tag) {
    std::string s;
    for (int i = 1; i <= n; ++i)
      s += "1000000.00\r\n" + std::to_string(i) + "\r\n02-03-2024\r\n" + (i % 2 ? "" : "-") +
           std::to_string(i) + ".50\r\nPayment " + tag + " " + std::to_string(i) + "\r\nPayer " + tag + " " +
           std::to_string(i) + "\r\nPayee " + tag + " " + std::to_string(i) + "\r\n";
    return s;
  }

  // The script's own settings: every file of the firm in its folder, firm 1 current.
  std::string settings() const {
    return "set P_PLN " + firm + "/pln.dat\nset P_DBI " + firm + "/dbi.dbf\nset P_PRT " + firm +
           "/prt.dat\nset P_LVO " + firm + "/lvo.dat\nset FIR 1\nset N_FIR_A \"ООО Пример\"\nset N_SC_B 51\n"
           "set N_KL_A 1\n";
  }

  // Plays the steps in the firm's folder; with record, the folder's writes are
  // recorded into the log; failSync names a file whose first sync fails.
  void play(const std::string& steps, bool record, const std::string& failSync = "") {
    const std::string path = dir / "test.zs";
    writeAll(path, settings() + steps);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen((dir / "out").c_str(), "w", stdout);
      std::freopen((dir / "err").c_str(), "w", stderr);
      fs::current_path(firm);
      setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      if (record || !failSync.empty()) powercut::startRecording(firm, dir / "log");
      if (!failSync.empty()) powercut::failSyncOnce(failSync);
      char* argv[] = {const_cast<char*>("zelk-script"), const_cast<char*>(path.c_str()), nullptr};
      const int status = script::runnerMain(2, argv);
      std::fflush(nullptr);
      _exit(status);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << readAll(dir / "err");
  }

  // The files of the folder as the storage reads them.
  std::map<std::string, Read> readAllFiles(const std::string& folder) const {
    std::map<std::string, Read> out;
    for (const Known& k : kFiles)
      if (fs::exists(folder + "/" + k.name)) out[k.name] = readFile(k, folder + "/" + k.name);
    return out;
  }

  // Plays the action over the folder as setup left it, recorded, then checks every
  // state a power cut can leave. unchangedStay: the records the action does not
  // change must be in every state (a form's change); an import replaces them all, and
  // without its mark leaves one whole run (run).
  void check(const std::string& action, const std::string& steps, bool unchangedStay, bool run = false) {
    const powercut::Snapshot base = powercut::snapshot(firm);
    std::map<std::string, Read> before;
    {
      const std::string copy = dir / "before";
      fs::create_directories(copy);
      for (const auto& [name, f] : base.files) writeAll(copy + "/" + name, f.second);
      before = readAllFiles(copy);
      fs::remove_all(copy);
    }
    play(steps, true);
    if (HasFailure()) return;
    const std::map<std::string, Read> after = readAllFiles(firm);
    const Replay replay(base, powercut::readLog(dir / "log"));
    const std::vector<CutState> states = replay.states();
    std::size_t passed = 0, rebuilt = 0;
    std::vector<std::string> faults;
    const std::string folder = dir / "state";
    for (const CutState& s : states) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      for (const auto& [name, bytes] : s.files) writeAll(folder + "/" + name, bytes);
      std::vector<std::string> problems;
      bool anyRebuilt = false;
      std::map<std::string, std::vector<std::string>> records;
      for (const Known& k : kFiles) {
        if (!before.count(k.name) && !after.count(k.name)) continue;
        // A file the action created may be missing: the next open creates it.
        if (!before.count(k.name) && !s.files.count(k.name)) continue;
        const Read r = readFile(k, folder + "/" + k.name);
        anyRebuilt = anyRebuilt || r.rebuilt;
        auto fault = [&](const std::string& why) { problems.push_back(std::string(k.name) + ": " + why); };
        if (!r.problem.empty()) fault(r.problem);
        if (!r.opened) continue;
        records[k.name] = r.records;
        const FileDecl& d = *k.decl;
        for (std::size_t i = 0; i < d.keys.size(); ++i) {
          std::vector<std::string> expected;
          for (const std::string& rec : r.records)
            if (!(d.keys[i].attrs & storage::kOpt) || !blankIn(d, d.keys[i], rec)) expected.push_back(rec);
          if (asSet(expected) != asSet(r.byKey[i])) fault("key " + std::to_string(i + 1) + " disagrees with the records");
        }
        const std::vector<std::string> none;
        const auto& old = before.count(k.name) ? before.at(k.name).records : none;
        const auto& now = after.count(k.name) ? after.at(k.name).records : none;
        const std::set<std::string> oldSet(old.begin(), old.end()), newSet(now.begin(), now.end());
        const std::multiset<std::string> here = asSet(r.records);
        for (const std::string& rec : r.records)
          if (!oldSet.count(rec) && !newSet.count(rec) && !(k.reserves && reserving(d, rec)))
            fault("a record that is neither the old nor the new one");
        for (const std::string& rec : now) {
          const bool unchanged = oldSet.count(rec) > 0;
          if ((unchanged && unchangedStay) || (!unchanged && s.afterLast))
            if (!here.count(rec)) fault(unchanged ? "a record the action left alone is gone" : "a confirmed record is gone");
        }
      }
      if (run && !s.files.count(dict::kImportMarkName)) {
        bool old = true, now = true;
        for (const char* name : {"dbi.dbf", "prt.dat", "lvo.dat"}) {
          const std::multiset<std::string> here = asSet(records[name]);
          old = old && before.count(name) && here == asSet(before.at(name).records);
          now = now && after.count(name) && here == asSet(after.at(name).records);
        }
        if (!old && !now) problems.push_back("no mark, and the files are neither the run before nor the new one");
      }
      rebuilt += anyRebuilt ? 1 : 0;
      if (problems.empty()) {
        ++passed;
      } else if (faults.size() < 10) {
        std::string f = s.what + ":";
        for (const std::string& p : problems) f += "\n    " + p;
        faults.push_back(f);
      }
    }
    std::cout << action << ": " << passed << " of " << states.size() << " states pass (" << rebuilt
              << " rebuilt at the open), " << replay.syncs() << " syncs\n";
    EXPECT_EQ(passed, states.size());
    for (const std::string& f : faults) ADD_FAILURE() << action << ", " << f;
    EXPECT_GT(states.size(), 1u);
  }

  // The chart list's road to an add or a delete.
  static std::string chart(const std::string& steps) {
    return "run PLN_TAB\n  wait \"Фрагмент плана счетов для корреспонденции с расчетным счетом\"\n" + steps +
           "  wait \"Фрагмент плана счетов для корреспонденции с расчетным счетом\"\n  press ?CLOSE\nend\n";
  }
  static std::string chartAdd(const std::string& nomer, const std::string& name) {
    return "  press ?INSERT:4\n  wait \"Добавить ???\"\n  type ?PLN:NOMER \"" + nomer + "\"\n  type ?PLN:NAME \"" + name +
           "\"\n  press ?OK\n";
  }
  static std::string firms(const std::string& steps) {
    return "run FNM_TAB\n  wait \"Настройка фирм для иморта\"\n" + steps +
           "  wait \"Настройка фирм для иморта\"\n  press ?CLOSE\nend\n";
  }
  static std::string firmAdd(const std::string& name) {
    return "  press ?INSERT:4\n  wait \"Добавить ???\"\n  type ?FNM:NAME \"" + name +
           "\"\n  type ?FNM:PATH C:\\ZELK\\FIRM\n  choose ?OPTION1:RADIO1\n  press ?OK\n";
  }
  std::string import(const std::string& statement) const {
    return "run LOKO\n  wait \"Предварительный импорт Локо-Банк\"\n  file " + (dir / statement) +
           "\n  press ?LOOKUPFILE\n  press ?BUTTON4\n  wait \"Дополнительная обработка по импорту\"\n"
           "  press ?CLOSE\n  wait \"Предварительный импорт Локо-Банк\"\n  expect ?MESSAGE text \"Задание выполнено\"\n"
           "  press ?CANCELBUTTON\nend\n";
  }

  TempDir dir;
  const std::string firm = dir / "firm";
  const std::string examples = std::string(ZELK_SOURCE_DIR) + "/examples";
};

// A chart row added in the place of a deleted one, over two rows of the firm.
TEST_F(PowerCut, AChartAdd) {
  play(chart(chartAdd("50", "Касса") + chartAdd("51", "Расчетный счет") + chartAdd("60.1", "Поставщики")) +
           chart("  row ?BROWSE:1 2\n  press ?DELETE:4\n  wait \"Удалить ???\"\n  press ?OK\n"),
       false);
  check("a chart add", chart(chartAdd("62.1", "Расчеты с покупателями")), true);
}

// A chart row's account changed, and a row deleted, through the chart form.
TEST_F(PowerCut, AChartChangeAndADelete) {
  play(chart(chartAdd("50", "Касса") + chartAdd("51", "Расчетный счет") + chartAdd("60.1", "Поставщики")), false);
  check("a chart change",
        chart("  row ?BROWSE:1 2\n  press ?CHANGE:4\n  wait \"Изменить ???\"\n  type ?PLN:NOMER 52\n  press ?OK\n"), true);
  check("a chart delete", chart("  row ?BROWSE:1 1\n  press ?DELETE:4\n  wait \"Удалить ???\"\n  press ?OK\n"), true);
}

// A form whose OK could not sync a file says so and stays open; OK again (also after
// Cancel to the question whether to try again) writes what the form holds, once, and
// it is on the disk.
TEST_F(PowerCut, AnOkWhoseSyncFailedIsDoneByOkAgain) {
  struct Case {
    const char* file;  // the file whose sync fails
    std::string prep, steps;
    const char* read;  // the file the form writes
    const FileDecl* decl;
    std::size_t rows;  // its records after OK again
  };
  auto addAgain = [](const std::string& list, const std::string& type) {
    return "  press ?INSERT:4\n  wait \"Добавить ???\"\n" + type + "  answer ok\n  press ?OK\n"
           "  expect-box \"Ошибка добавления записи\"\n  wait \"Добавить ???\"\n  press ?OK\n  wait \"" + list +
           "\"\n  expect-no-box\n";
  };
  const std::string chartList = "Фрагмент плана счетов для корреспонденции с расчетным счетом";
  const std::string chartType = "  type ?PLN:NOMER \"62.1\"\n  type ?PLN:NAME \"Покупатели\"\n";
  const std::string firmType =
      "  type ?FNM:NAME \"ООО Василек\"\n  type ?FNM:PATH C:\\ZELK\\FIRM\n  choose ?OPTION1:RADIO1\n";
  const std::string deleteAgain =
      "  row ?BROWSE:1 1\n  press ?DELETE:4\n  wait \"Удалить ???\"\n  answer ok\n  answer cancel\n  press ?OK\n"
      "  expect-box \"Запись не удаляется\"\n  expect-box \"Ошибка удаления записи\"\n  wait \"Удалить ???\"\n"
      "  press ?OK\n  wait \"" + chartList + "\"\n  expect-no-box\n";
  const Case cases[] = {
      {"pln.dat", "", chart(addAgain(chartList, chartType)), "pln.dat", &dict::PLN_DECL, 1},
      {"pln.K02", "", chart(addAgain(chartList, chartType)), "pln.dat", &dict::PLN_DECL, 1},
      {"F_NAME.DAT", "", firms(addAgain("Настройка фирм для иморта", firmType)), "F_NAME.DAT", &dict::F_NAME_DECL, 1},
      {"pln.dat", chart(chartAdd("50", "Касса")), chart(deleteAgain), "pln.dat", &dict::PLN_DECL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.rows ? " add" : " delete"));
    fs::remove_all(firm);
    fs::create_directories(firm);
    if (!c.prep.empty()) play(c.prep, false);
    play(c.steps, false, c.file);
    if (HasFailure()) continue;
    const Read r = readFile(Known{c.read, c.decl, true}, firm + "/" + c.read);
    ASSERT_TRUE(r.opened) << r.problem;
    EXPECT_FALSE(r.rebuilt);
    ASSERT_EQ(r.records.size(), c.rows);
    for (const std::string& rec : r.records) EXPECT_FALSE(reserving(*c.decl, rec));
    for (const auto& k : r.byKey) EXPECT_EQ(k.size(), c.rows);
  }
}

// A third firm added to the firm list.
TEST_F(PowerCut, AFirmAdd) {
  play(firms(firmAdd("ООО Ромашка") + firmAdd("ООО Лютик")), false);
  check("a firm add", firms(firmAdd("ООО Василек")), true);
}

// A posting completed in the posting form.
TEST_F(PowerCut, APostingChange) {
  play(import("first.txt"), false);
  check("a posting change",
        "run DBI_TAB\n  wait \"Дополнительная обработка по импорту\"\n  dblclick ?BROWSE:1 1\n  wait \"Изменить ???\"\n"
        "  type ?DBI:KT_SCHET 62.1\n  type ?DBI:KT_CODE 42\n  press ?OK\n  wait \"Дополнительная обработка по импорту\"\n"
        "  press ?CLOSE\nend\n",
        true);
}

// A statement imported over the postings of another; then a long one over another
// long one, written back in blocks, its counterparty key log rewritten.
TEST_F(PowerCut, AnImportOverAPreviousOne) {
  play(import("first.txt"), false);
  check("an import over a previous one", import("second.txt"), false, true);
}

TEST_F(PowerCut, ALongImportOverAPreviousOne) {
  writeAll(dir / "long1.txt", longStatement(3000, "A"));
  writeAll(dir / "long2.txt", longStatement(3000, "B"));
  play(import("long1.txt"), false);
  check("a long import over a previous one", import("long2.txt"), false, true);
}

}  // namespace
}  // namespace zelk::test
