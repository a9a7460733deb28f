#pragma once
// The posting form's partner look-up against the partner register: one partner in the
// register, one posting to change, a bounded wait for a register that does not answer.
#include <chrono>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/storage/odbc/odbc.h"
#include "platform/storage/sharelock.h"

namespace zelk::test {

class RegisterLookUpTest : public PostingsTest {
 protected:
  // The register on connection cs holds the partner 000042 only; the postings file one
  // posting (counterparty row 1); the register's wait is wait.
  void fillRegister(const std::string& cs, std::chrono::milliseconds wait) {
    ASSERT_EQ(storage::odbc::runScript(cs,
                                       "DELETE FROM \"PARTNER\";\nINSERT INTO \"PARTNER\" (\"code\", \"SHORTNAME\", "
                                       "\"ORGNAME\") VALUES ('000042', 'Romashka', 'OOO Romashka');")
                  .code,
              0);
    storage::odbc::setBusyWait(wait);
    fill([&] {
      addRow(1, "ООО Альфа");
      addPosting({1, "11", 100, "0", "Оплата 1", day(2024, 3, 1), "51", ""});
    });
  }
  void TearDown() override {
    storage::odbc::setBusyWait(std::chrono::seconds(storage::kLockWaitSeconds));
    PostingsTest::TearDown();
  }

  // A step on the partner list: the codes it lists noted, its row picked.
  void pickPartner(std::vector<std::string>& codes) {
    on("Список партнеров", [&codes](script::ScriptedUser& u, ui::Window& w) {
      for (const ui::Window::Row& r : w.rows(w.number("?BROWSE:1"))) codes.push_back(std::string(trimRight(r.at(0))));
      u.press(w, "?SELECT:2");
    });
  }
  // The form on the posting, changed as the list calls it.
  void changePosting() {
    openAll();
    dict::DBI().set();
    ASSERT_EQ(dict::DBI().next(), 0);
    dict::GLOBALREQUEST = fw::request::kChange;
    review::UPDATEDBI();
    closeAll();
  }
};

}  // namespace zelk::test
