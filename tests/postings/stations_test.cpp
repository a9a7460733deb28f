// A list's change re-reads the record of its highlighted row, and only that record:
// one another station took away (a re-import of the postings, a chart row or a firm
// deleted) opens no form, neither on it nor on the record after it; a chart row of
// another firm is never stamped with this one. The other station is a process of its
// own, let loose between this station's list filling and its button press.
#include <functional>
#include <string>
#include <vector>

#include "stations.h"

namespace zelk::test {
namespace {

TEST_F(StationsTest, AChangeOfARecordAnotherStationTookAwayOpensNoFormOnAnother) {
  struct Case {
    const char* name;
    const char* list;   // the list procedure and its title
    const char* title;
    int row;            // the row whose record the other station takes away
    const char* entry;  // an entry of the form that would open, and a text for it
    const char* typed;
    std::function<bool()> fill, other;        // the files; the other station's work
    std::function<std::vector<std::string>()> onDisk;
    int rowsAfter;  // the list filled anew
  };
  const Case cases[] = {
      {"postings re-imported", "DBI_TAB", kPostingsListTitle, 2, "?DBI:KT_SCHET", "62.1",
       [&] { return import(); }, [&] { return import(); },
       [&] { return recordsOf<dict::DbiRecord>(dict::DBI_DECL, dict::P_DBI.str(), -1, postingText); }, 3},
      {"a chart row deleted", "PLN_TAB", kChartTitle, 1, "?PLN:NAME", "Moved",
       [] { return writeChart(); },
       [] { return deleteByKey(dict::Relate::PLN, dict::PLN(), dict::pln::KEY_1, 1); },
       [] { return chartOnDisk(); }, 1},
      {"a firm deleted", "FNM_TAB", kFirmsTitle, 2, "?FNM:NAME", "Renamed",
       [] { return writeFirms(); },
       [] { return deleteByKey(dict::Relate::F_NAME, dict::F_NAME(), dict::fnm::KEY_1, 2); },
       [this] { return firmsOnDisk(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.fill());
    OtherStation other(c.other);
    bool worked = false;
    std::vector<std::string> afterOther;
    std::string afterPress;
    int rows = -1;
    on(c.title, [&](script::ScriptedUser& u, ui::Window& w) {
      u.selectRow(w, "?BROWSE:1", c.row);
      worked = other.go();
      afterOther = c.onDisk();
      u.press(w, "?CHANGE:4");
    });
    then([&](script::ScriptedUser& u, ui::Window& w) {
      afterPress = title(w);
      if (w.title() == ansi(c.title)) return;
      u.type(w, c.entry, c.typed);  // a form on another record: what the fault writes
      u.press(w, "?OK");
    });
    on(c.title, [&](script::ScriptedUser& u, ui::Window& w) {
      u.expectBox(ansi(kGoneCaption), ansi(kGoneText));
      rows = w.rowCount(w.number("?BROWSE:1"));
      u.press(w, "?CLOSE");
    });
    app::procedure(c.list)();
    EXPECT_TRUE(worked);
    EXPECT_EQ(afterPress, c.title);  // no form opened
    EXPECT_EQ(rows, c.rowsAfter);
    EXPECT_EQ(c.onDisk(), afterOther);  // nothing written
  }
}

// One station: the credit look-up still lists a chart row that the debit look-up
// deleted; its change opens no form on the next row, firm 2's, so nothing moves
// firm 2's row into this firm.
TEST_F(StationsTest, TheCreditLookUpsChangeOfARowDeletedInTheDebitLookUpMovesNoOtherFirmsRow) {
  ASSERT_TRUE(import());
  ASSERT_TRUE(writeChart());
  ui::Window* credit = nullptr;
  bool chartForm = false;
  on(kPostingsListTitle, [](script::ScriptedUser& u, ui::Window& w) { u.doubleClick(w, "?BROWSE:1", 1); });
  on(kFormTitle, [](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?BUTTON5"); });
  on(kFormTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    credit = &u.window(ansi(kChartTitle));  // on a thread of its own
    u.settle(*credit);
    u.press(w, "?BUTTON4");
  });
  then([](script::ScriptedUser& u, ui::Window& w) {  // the debit look-up, on this thread
    u.selectRow(w, "?BROWSE:1", 1);
    u.press(w, "?DELETE:4");
  });
  on("Удалить ???", [](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?OK"); });
  then([](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?CLOSE"); });
  on(kFormTitle, [&](script::ScriptedUser& u, ui::Window& w) {
    u.selectRow(*credit, "?BROWSE:1", 1);  // the deleted row, still listed
    u.press(*credit, "?CHANGE:4");
    u.settle(*credit);
    for (ui::Window* f : ui::allWindows()) {
      if (f->def().key != kChartFormKey) continue;
      chartForm = true;
      u.press(*f, "?OK");  // what the fault writes
      u.settle(*credit);
    }
    u.expectBox(ansi(kGoneCaption), ansi(kGoneText));
    u.press(*credit, "?CLOSE");
    u.press(w, "?CANCEL");
  });
  on(kPostingsListTitle, [](script::ScriptedUser& u, ui::Window& w) { u.press(w, "?CLOSE"); });
  review::DBI_TAB();
  EXPECT_FALSE(chartForm);
  EXPECT_EQ(chartOnDisk(), (std::vector<std::string>{"2|60.1|Поставщики Беты|2", "3|62.1|Покупатели|1"}));
}

}  // namespace
}  // namespace zelk::test
