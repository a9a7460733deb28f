// The partner form "Добавить ???" while the register's server is restarted, its
// backends ended or stopped, while another session locks a table (a second process),
// and while the data source refuses the registration row; on PostgreSQL (a server of
// the test's own) and on SQLite where the case applies. Each case ends with the boxes
// the user saw, whether the form kept what was typed, and what the two tables hold:
// the partner and its registration together, or neither.
#include <chrono>
#include <memory>

#include "fixture.h"
#include "platform/storage/odbc/odbc.h"
#include "platform/storage/sharelock.h"
#include "support/privatepg.h"
#include "support/registerlock.h"

namespace zelk::test {
namespace {

constexpr const char* kInsertTitle = "Добавить ???";

// A trigger that refuses every new registration row, and its removal.
std::string refuseRegistrations(bool postgres) {
  if (!postgres)
    return "CREATE TRIGGER zelk_refuse BEFORE INSERT ON \"ANALIT\" BEGIN SELECT RAISE(ABORT, 'registration refused'); END;";
  return "CREATE FUNCTION zelk_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
         "'registration refused'; END $$;\nCREATE TRIGGER zelk_refuse BEFORE INSERT ON \"ANALIT\" FOR EACH ROW "
         "EXECUTE FUNCTION zelk_refuse();";
}
std::string acceptRegistrations(bool postgres) {
  return postgres ? "DROP TRIGGER zelk_refuse ON \"ANALIT\";\nDROP FUNCTION zelk_refuse();"
                  : "DROP TRIGGER zelk_refuse;";
}

class FormOutageTest : public WithPrivateServer<PartnersTest> {
 protected:
  void SetUp() override {
    PartnersTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (GetParam().postgres) {
      ASSERT_TRUE(server && server->ready()) << (server ? server->problem() : "no server");
      storage::odbc::setConnectionString(server->connection());
      ASSERT_EQ(storage::odbc::runScript(server->connection(), "DELETE FROM \"PARTNER\";\nDELETE FROM \"ANALIT\";").code, 0);
    }
    cs = storage::odbc::connectionString();
    storage::odbc::setBusyWait(std::chrono::milliseconds(1500));
  }
  void TearDown() override {
    storage::odbc::setBusyWait(std::chrono::seconds(storage::kLockWaitSeconds));
    PartnersTest::TearDown();
  }

  std::string cs;
};

INSTANTIATE_TEST_SUITE_P(Backends, FormOutageTest, ::testing::ValuesIn(kBackends), backendName);

TEST_P(FormOutageTest, BothRowsOrNeitherWhateverBefallsTheRegister) {
  const bool pg = GetParam().postgres;
  struct Case {
    const char* what;
    bool postgresOnly;
    std::function<void()> befall;   // while the form is open, before "&OK"
    std::function<void()> recover;  // before "&OK" again, when the form stayed open
    std::vector<std::string> boxes; // what the first "&OK" showed
  };
  std::unique_ptr<RegisterLock> lock;
  const Case cases[] = {
      {"the server restarted", true, [] { ASSERT_EQ(server->restart(), 0); }, nullptr, {}},
      {"its backends ended", true, [] { ASSERT_EQ(server->terminateClients(), 0); }, nullptr, {}},
      {"the server stopped, the wait given up", true, [] { ASSERT_EQ(server->stop(), 0); },
       [] { ASSERT_EQ(server->start(), 0); }, {"Файл занят", "Ошибка добавления записи"}},
      {"PARTNER locked by another session, the wait given up", false,
       [&] {
         lock = std::make_unique<RegisterLock>(cs, pg, "PARTNER");
         ASSERT_TRUE(lock->held());
       },
       [&] { EXPECT_EQ(lock->release(), 0); }, {"Файл занят", "Ошибка добавления записи"}},
      // PostgreSQL: the partner's row is written by then, and the wait that fails
      // undoes the transaction at once: no question, the same message.
      {"ANALIT locked by another session, the wait given up", false,
       [&] {
         lock = std::make_unique<RegisterLock>(cs, pg, "ANALIT");
         ASSERT_TRUE(lock->held());
       },
       [&] { EXPECT_EQ(lock->release(), 0); },
       pg ? std::vector<std::string>{"Ошибка добавления записи"}
          : std::vector<std::string>{"Файл занят", "Ошибка добавления записи"}},
      {"the registration refused", false,
       [&] { ASSERT_EQ(storage::odbc::runScript(cs, refuseRegistrations(pg)).code, 0); },
       [&] { ASSERT_EQ(storage::odbc::runScript(cs, acceptRegistrations(pg)).code, 0); },
       {"Ошибка добавления записи"}},
  };
  for (const Case& c : cases) {
    if (c.postgresOnly && !pg) continue;
    SCOPED_TRACE(c.what);
    ASSERT_EQ(storage::odbc::runScript(cs, "DELETE FROM \"PARTNER\";\nDELETE FROM \"ANALIT\";").code, 0);
    boxes.clear();
    std::vector<std::string> firstBoxes, typed;
    std::vector<Partner> partnersBetween;
    std::vector<Registration> registrationsBetween;
    bool stayed = false;
    dict::DT_SCHET_A = "60.1";
    dict::KT_SCHET_A.clear();
    on(kListTitle, [](ScriptedUser& u, ui::Window& w) { u.press(w, "?INSERT:4"); });
    on(kInsertTitle, [&](ScriptedUser& u, ui::Window& w) {
      typePartner(u, w, romashka);
      c.befall();
      u.press(w, "?OK");
    });
    if (c.recover) {
      on(kInsertTitle, [&](ScriptedUser& u, ui::Window& w) {
        stayed = true;
        firstBoxes = boxCaptions();
        typed = {text(w, "?PAR:FLD_CODE"), text(w, "?PAR:SHORTNAME")};
        c.recover();
        partnersBetween = partnersOnDisk();
        registrationsBetween = registrationsOnDisk();
        u.press(w, "?OK");  // the same press again: both rows now
      });
    }
    std::vector<std::string> listed;
    closeList(&listed);
    review::PR_TTT();
    if (!c.recover) firstBoxes = boxCaptions();

    EXPECT_EQ(firstBoxes, c.boxes);
    if (c.recover) {
      EXPECT_TRUE(stayed);
      EXPECT_EQ(typed, (std::vector<std::string>{romashka.code, romashka.shortName}));
      EXPECT_TRUE(partnersBetween.empty());
      EXPECT_TRUE(registrationsBetween.empty());
    }
    EXPECT_EQ(boxCaptions(), c.boxes);  // the second press showed nothing
    EXPECT_EQ(listed, std::vector<std::string>{romashka.code});
    EXPECT_EQ(partnersOnDisk(), (std::vector<Partner>{romashka}));
    EXPECT_EQ(registrationsOnDisk(), (std::vector<Registration>{registration("60.1", "000777", "Ромашка", 555)}));
  }
}

}  // namespace
}  // namespace zelk::test

namespace zelk::test {
namespace {

// "Поиск" while another station holds PARTNER locked: one question for the press;
// Cancel ends that press with its message once (the list goes back to its caller);
// the list opened again once the lock is gone shows the partners without a word.
TEST_P(FormOutageTest, OneQuestionPerPressInTheList) {
  addPartner("000042", "Ромашка", "ООО Ромашка");
  std::unique_ptr<RegisterLock> lock;
  std::vector<std::string> listed;
  on(kListTitle, [&](ScriptedUser& u, ui::Window& w) {
    lock = std::make_unique<RegisterLock>(cs, GetParam().postgres, "PARTNER");
    ASSERT_TRUE(lock->held());
    u.press(w, "?BUTTON8");  // Cancel, the question's default
  });
  review::PR_TTT();
  EXPECT_EQ(boxCaptions(), (std::vector<std::string>{"Файл занят", "Ошибка доступа к записи"}));
  EXPECT_EQ(lock->release(), 0);
  closeList(&listed);
  review::PR_TTT();
  EXPECT_EQ(boxCount(), 2u);
  EXPECT_EQ(listed, std::vector<std::string>{"000042"});
}

}  // namespace
}  // namespace zelk::test
