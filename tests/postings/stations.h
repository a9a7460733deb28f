#pragma once
// Two stations on one folder, for the postings tests: another station as a process of
// its own, let loose while this one holds a list or a form open, and the files as a
// station reads them.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixture.h"
#include "import/loko.h"
#include "tests/import/statements.h"

namespace zelk::test {

inline constexpr const char* kChartTitle = "Фрагмент плана счетов для корреспонденции с расчетным счетом";
inline constexpr const char* kFirmsTitle = "Настройка фирм для иморта";
inline constexpr const char* kChartFormKey = "ZELK$zelk009";
inline constexpr const char* kGoneCaption = "Запись не обновляется";
inline constexpr const char* kGoneText = "Запись была изменена другой рабочей станцией.";

// Another station: a process forked before this station opens a window, held until
// go() lets it do its work; go() returns once it has ended, true when the work went
// through. Its work opens files of its own.
class OtherStation {
 public:
  explicit OtherStation(const std::function<bool()>& work) {
    if (pipe(go_) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(go_[1]);
      char c = 0;
      const bool released = read(go_[0], &c, 1) == 1;
      _exit(released && work() ? 0 : 1);
    }
    close(go_[0]);
  }
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;
  ~OtherStation() { finish(false); }

  bool go() { return finish(true); }

 private:
  bool finish(bool release) {
    if (pid_ <= 0) return false;
    const bool sent = release && write(go_[1], "g", 1) == 1;
    close(go_[1]);  // unreleased, it ends without working
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return sent && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// One file's records as a station reads them, one text each (UTF-8).
template <class R>
std::vector<std::string> recordsOf(const storage::FileDecl& decl, const std::string& path, int key,
                                   std::string (*text)(const R&)) {
  storage::TypedFile<R> f(decl);
  f.setNameSource([path] { return path; });
  std::vector<std::string> out;
  if (f.open(storage::mode::kRead | storage::mode::kDenyNone) != 0) return out;
  if ((key < 0 ? f.set() : f.set(key)) == 0)
    while (f.next() == 0) out.push_back(text(f.rec));
  return out;
}

inline std::string postingText(const dict::DbiRecord& r) {
  return cp::toUtf8(std::string(trimRight(r.NNDOC.view()))) + "|" + cp::toUtf8(std::string(trimRight(r.KT_SCHET.view())));
}
inline std::string accountText(const dict::PlnRecord& r) {
  return std::to_string(r.KOD.get()) + "|" + cp::toUtf8(std::string(trimRight(r.NOMER.view()))) + "|" +
         cp::toUtf8(std::string(trimRight(r.NAME.view()))) + "|" + std::to_string(r.FIR.get());
}
inline std::string firmText(const dict::FnmRecord& r) {
  return std::to_string(r.KOD.get()) + "|" + cp::toUtf8(std::string(trimRight(r.NAME.view())));
}

class StationsTest : public PostingsTest {
 protected:
  void SetUp() override {
    PostingsTest::SetUp();
    dict::FIR = 1;
    std::string text;
    for (const char* n : {"101", "102", "103"})
      text += lokoGroup({"100.00", n, "01-03-2024", "10.00", "Оплата", "Плательщик", "Получатель"});
    statement = write("vypiska.txt", text);
  }

  // The statement imported: the postings 101, 102 and 103 with their rows.
  bool import() {
    if (dict::Relate::DBI->Open() != 0 || dict::Relate::LVO->Open() != 0 || dict::Relate::PRT->Open() != 0)
      return false;
    const import::ImportResult r = import::runLoko(statement, accounts, {});
    dict::Relate::PRT->Close();
    dict::Relate::LVO->Close();
    dict::Relate::DBI->Close();
    return r.outcome == import::Outcome::Done;
  }
  // Firms 1 and 2 share the chart file: this firm's 60.1 (code 1) and 62.1 (3), firm
  // 2's 60.1 (2) right after this firm's in the order of the account numbers.
  static bool writeChart() {
    if (dict::Relate::PLN->Open() != 0) return false;
    bool ok = true;
    for (const auto& [kod, nomer, name, fir] : {std::tuple{1, "60.1", "Поставщики", 1}, std::tuple{2, "60.1", "Поставщики Беты", 2},
                                                std::tuple{3, "62.1", "Покупатели", 1}}) {
      auto& f = dict::PLN();
      f.clearBuffer();
      f.rec.KOD = static_cast<std::int16_t>(kod);
      f.rec.NOMER = nomer;
      f.rec.NAME = ansi(name);
      f.rec.FIR = static_cast<std::int16_t>(fir);
      ok = ok && f.add() == 0;
    }
    dict::Relate::PLN->Close();
    return ok;
  }
  static bool writeFirms() {
    if (dict::Relate::F_NAME->Open() != 0) return false;
    bool ok = true;
    for (const auto& [kod, name] : {std::pair{1, "Альфа"}, std::pair{2, "Бета"}, std::pair{3, "Гамма"}}) {
      auto& f = dict::F_NAME();
      f.clearBuffer();
      f.rec.KOD = static_cast<std::int16_t>(kod);
      f.rec.NAME = ansi(name);
      f.rec.PATH = "C:\\BASE";
      ok = ok && f.add() == 0;
    }
    dict::Relate::F_NAME->Close();
    return ok;
  }
  // The chart and the firms as a station reads them.
  static std::vector<std::string> chartOnDisk() {
    return recordsOf<dict::PlnRecord>(dict::PLN_DECL, dict::P_PLN.str(), dict::pln::KEY_1, accountText);
  }
  std::vector<std::string> firmsOnDisk() const {
    return recordsOf<dict::FnmRecord>(dict::F_NAME_DECL, dir / "F_NAME", dict::fnm::KEY_1, firmText);
  }
  // Another station deletes the record of a file with this key value.
  template <class R>
  static bool deleteByKey(fw::RelationManager* relate, storage::TypedFile<R>& f, int key, std::int16_t kod) {
    if (relate->Open() != 0) return false;
    f.clearBuffer();
    f.rec.KOD = kod;
    const bool ok = f.get(key) == 0 && f.erase() == 0;
    relate->Close();
    return ok;
  }

  std::string statement;
};

}  // namespace zelk::test
