// A record keeps one identity on a shared folder: a delete, an add's reserved row and
// a look-up's pick land on the record the user saw, and a number is never given
// twice. The other station is a process of its own, acting while this one holds a
// list or a form open.
#include <functional>
#include <string>
#include <vector>

#include "stations.h"
#include "support/heldbychild.h"

namespace zelk::test {
namespace {

constexpr const char* kDeleteTitle = "Удалить ???";
constexpr const char* kInsertTitle = "Добавить ???";
constexpr const char* kRecordAccessCaption = "Ошибка доступа к записи";

class IdentityTest : public StationsTest {
 protected:
  // Work of the other station, each through its own files (besides deleteByKey): the
  // record with this number renamed, or a record added as a form adds it (numbered).
  static bool chartRowRenamed(std::int16_t kod, const char* name) {
    if (dict::Relate::PLN->Open() != 0) return false;
    auto& f = dict::PLN();
    f.clearBuffer();
    f.rec.KOD = kod;
    bool ok = f.get(dict::pln::KEY_1) == 0;
    f.rec.NAME = ansi(name);
    ok = ok && f.put() == 0;
    dict::Relate::PLN->Close();
    return ok;
  }
  static bool chartRowAdded(const char* nomer, const char* name, int fir) {
    if (dict::Relate::PLN->Open() != 0 || dict::Access::PLN->PrimeRecord() != 0) return false;
    auto& f = dict::PLN();
    f.rec.NOMER = nomer;
    f.rec.NAME = ansi(name);
    f.rec.FIR = static_cast<std::int16_t>(fir);
    const bool ok = dict::Access::PLN->Insert() == 0;
    dict::Relate::PLN->Close();
    return ok;
  }
  static bool firmAdded(const char* name) {
    if (dict::Relate::F_NAME->Open() != 0 || dict::Access::F_NAME->PrimeRecord() != 0) return false;
    auto& f = dict::F_NAME();
    f.rec.NAME = ansi(name);
    f.rec.PATH = "C:\\NEW";
    const bool ok = dict::Access::F_NAME->Insert() == 0;
    dict::Relate::F_NAME->Close();
    return ok;
  }
};

// "Удалить ???" on a row, and meanwhile another station deletes its record and adds
// one that takes the freed slot (another firm's), or changes it: OK deletes nothing,
// message 7 says why, and the list is filled anew. Without the other station, OK
// deletes the row.
TEST_F(IdentityTest, ADeleteAtOkDeletesOnlyTheRecordItShowedUnchanged) {
  struct Case {
    const char* name;
    const char* list;
    const char* title;
    int row;
    std::function<bool()> fill, other;
    std::function<std::vector<std::string>()> onDisk;
    bool refused;
    std::vector<std::string> after;
    int rowsAfter;
  };
  const Case cases[] = {
      {"a chart row replaced by another firm's", "PLN_TAB", kChartTitle, 2, [] { return writeChart(); },
       [] { return deleteByKey(dict::Relate::PLN, dict::PLN(), dict::pln::KEY_1, 3) && chartRowAdded("90", "Продажи Беты", 2); },
       chartOnDisk, true, {"1|60.1|Поставщики|1", "2|60.1|Поставщики Беты|2", "4|90|Продажи Беты|2"}, 1},
      {"a chart row changed", "PLN_TAB", kChartTitle, 2, [] { return writeChart(); },
       [] { return chartRowRenamed(3, "Покупатели и заказчики"); }, chartOnDisk, true,
       {"1|60.1|Поставщики|1", "2|60.1|Поставщики Беты|2", "3|62.1|Покупатели и заказчики|1"}, 2},
      {"a chart row left alone", "PLN_TAB", kChartTitle, 2, [] { return writeChart(); }, [] { return true; },
       chartOnDisk, false, {"1|60.1|Поставщики|1", "2|60.1|Поставщики Беты|2"}, 1},
      {"a firm replaced", "FNM_TAB", kFirmsTitle, 2, [] { return writeFirms(); },
       [] { return deleteByKey(dict::Relate::F_NAME, dict::F_NAME(), dict::fnm::KEY_1, 2) && firmAdded("Дельта"); },
       [this] { return firmsOnDisk(); }, true, {"1|Альфа", "3|Гамма", "4|Дельта"}, 3},
      {"a firm left alone", "FNM_TAB", kFirmsTitle, 2, [] { return writeFirms(); }, [] { return true; },
       [this] { return firmsOnDisk(); }, false, {"1|Альфа", "3|Гамма"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "pln.dat");
    std::filesystem::remove(dir / "F_NAME.DAT");
    ASSERT_TRUE(c.fill());
    OtherStation other(c.other);
    bool worked = false;
    int rows = -1;
    on(c.title, [&](script::ScriptedUser& u, ui::Window& w) {
      u.selectRow(w, "?BROWSE:1", c.row);
      u.press(w, "?DELETE:4");
    });
    on(kDeleteTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      worked = other.go();
      u.press(w, "?OK");
    });
    on(c.title, [&](script::ScriptedUser& u, ui::Window& w) {
      if (c.refused) u.expectBox(ansi(kGoneCaption), ansi(kGoneText));
      u.expectNoBox();
      rows = w.rowCount(w.number("?BROWSE:1"));
      u.press(w, "?CLOSE");
    });
    app::procedure(c.list)();
    EXPECT_TRUE(worked);
    EXPECT_EQ(c.onDisk(), c.after);
    EXPECT_EQ(rows, c.rowsAfter);
  }
}

// "Добавить" on another station reserves firm 4 with a blank row and keeps its form
// open: this station lists the row but opens no form to change or delete it (message
// 1 says why), and its own add goes on with the next number. The other station's form
// then saves its firm into its row.
TEST_F(IdentityTest, AReservedRowIsItsAddersUntilItsFormCloses) {
  ASSERT_TRUE(writeFirms());
  HeldByChild adder([](const std::function<void()>& holdUntilReleased) {
    if (dict::Relate::F_NAME->Open() != 0 || dict::Access::F_NAME->PrimeRecord() != 0) return 3;
    holdUntilReleased();
    dict::F_NAME().rec.NAME = ansi("Дельта");
    dict::F_NAME().rec.PATH = "C:\\D";
    const int r = dict::Access::F_NAME->Insert() == 0 ? 0 : 4;
    dict::Relate::F_NAME->Close();
    return r;
  });
  ASSERT_TRUE(adder.held());
  std::vector<std::string> titles;
  std::string added;
  on(kFirmsTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    EXPECT_EQ(w.rowCount(w.number("?BROWSE:1")), 4);  // the reserved row is listed
    u.selectRow(w, "?BROWSE:1", 4);
    u.press(w, "?CHANGE:4");
  });
  then([&](script::ScriptedUser& u, ui::Window& w) {
    titles.push_back(title(w));
    u.expectBox(ansi(kRecordAccessCaption));
    u.selectRow(w, "?BROWSE:1", 4);
    u.press(w, "?DELETE:4");
  });
  then([&](script::ScriptedUser& u, ui::Window& w) {
    titles.push_back(title(w));
    u.expectBox(ansi(kRecordAccessCaption));
    u.press(w, "?INSERT:4");
  });
  on(kInsertTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    added = text(w, "?FNM:KOD");
    u.type(w, "?FNM:NAME", ansi("Эпсилон"));
    u.type(w, "?FNM:PATH", "C:\\E");
    u.press(w, "?OK");
  });
  on(kFirmsTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    u.expectNoBox();
    u.press(w, "?CLOSE");
  });
  app::procedure("FNM_TAB")();
  EXPECT_EQ(titles, (std::vector<std::string>{kFirmsTitle, kFirmsTitle}));  // no form opened
  EXPECT_EQ(added, "  5");  // the code as the entry shows it
  EXPECT_EQ(adder.release(), 0);
  EXPECT_EQ(firmsOnDisk(), (std::vector<std::string>{"1|Альфа", "2|Бета", "3|Гамма", "4|Дельта", "5|Эпсилон"}));
}

// The row an add reserved is deleted elsewhere while the add's form is open (by a
// program that does not know the reservation): the form still saves its firm, or
// closes, without a word; and a number once given is not given again, also when the
// highest firm is deleted meanwhile.
TEST_F(IdentityTest, AnAddsFormAlwaysSavesOrClosesAndNoNumberIsGivenTwice) {
  struct Case {
    const char* name;
    bool save;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"saved", true, {"1|Альфа", "2|Бета", "4|Дельта"}},
      {"closed", false, {"1|Альфа", "2|Бета"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "F_NAME.DAT");
    ASSERT_TRUE(writeFirms());
    OtherStation other([] {
      return deleteByKey(dict::Relate::F_NAME, dict::F_NAME(), dict::fnm::KEY_1, 4) &&
             deleteByKey(dict::Relate::F_NAME, dict::F_NAME(), dict::fnm::KEY_1, 3);
    });
    bool worked = false;
    std::string number;
    on(kFirmsTitle, [](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?INSERT:4"); });
    on(kInsertTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      number = text(w, "?FNM:KOD");
      worked = other.go();
      if (!c.save) return u.press(w, "?CANCEL");
      u.type(w, "?FNM:NAME", ansi("Дельта"));
      u.type(w, "?FNM:PATH", "C:\\D");
      u.press(w, "?OK");
    });
    std::string next;
    on(kFirmsTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      u.expectNoBox();
      u.press(w, "?INSERT:4");
    });
    on(kInsertTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      next = text(w, "?FNM:KOD");
      u.press(w, "?CANCEL");
    });
    on(kFirmsTitle, [](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?CLOSE"); });
    app::procedure("FNM_TAB")();
    EXPECT_TRUE(worked);
    EXPECT_EQ(number, "  4");
    EXPECT_EQ(next, "  5");
    EXPECT_EQ(firmsOnDisk(), c.after);
  }
}

// The debit look-up's pick: the row picked is deleted meanwhile, and another firm's
// add follows; the pick is not taken (the account stays, message 7 says why). Left
// alone, the pick is taken.
TEST_F(IdentityTest, AChartPickIsTakenOnlyWhileItsRowIsThereAndThisFirms) {
  struct Case {
    const char* name;
    std::function<bool()> other;
    bool refused;
  };
  const Case cases[] = {
      {"deleted, another firm's row added",
       [] { return deleteByKey(dict::Relate::PLN, dict::PLN(), dict::pln::KEY_1, 3) && chartRowAdded("62.1", "Покупатели Беты", 2); },
       true},
      {"deleted", [] { return deleteByKey(dict::Relate::PLN, dict::PLN(), dict::pln::KEY_1, 3); }, true},
      {"left alone", [] { return true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "pln.dat");
    ASSERT_TRUE(import());
    ASSERT_TRUE(writeChart());
    OtherStation other(c.other);
    bool worked = false;
    std::string before, after;
    on(kPostingsListTitle, [](script::ScriptedUser& u, ui::Window& w) { u.doubleClick(w, "?BROWSE:1", 1); });
    on(kFormTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      before = text(w, "?DBI:DT_SCHET");
      u.press(w, "?BUTTON4");
    });
    on(kChartTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      u.selectRow(w, "?BROWSE:1", 2);  // 62.1
      worked = other.go();
      u.press(w, "?SELECT:2");
    });
    on(kFormTitle, [&](script::ScriptedUser& u, ui::Window& w) {
      if (c.refused) u.expectBox(ansi(kGoneCaption), ansi(kGoneText));
      u.expectNoBox();
      after = text(w, "?DBI:DT_SCHET");
      u.press(w, "?CANCEL");
    });
    on(kPostingsListTitle, [](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?CLOSE"); });
    review::DBI_TAB();
    EXPECT_TRUE(worked);
    EXPECT_EQ(after, c.refused ? before : "62.1");
  }
}

}  // namespace
}  // namespace zelk::test
