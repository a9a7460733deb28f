// The posting form's partner look-up while the register's server (one of the test's
// own) is stopped or its main process paused: the list's open waits a bounded time
// and asks "Файл занят" as for a lock; Cancel goes back to the form with what was
// typed and a message naming the register and the driver's text; the program goes on,
// and once the server is back the look-up opens and its pick is saved.
#include <chrono>

#include "register.h"
#include "support/datasources.h"
#include "support/privatepg.h"

namespace zelk::test {
namespace {

using script::ScriptedUser;

class UnreachableRegister : public WithPrivateServer<RegisterLookUpTest> {
 protected:
  void SetUp() override {
    RegisterLookUpTest::SetUp();
    if (!server) GTEST_SKIP() << "ZELK_TEST_PG_DSN is not set";
    ASSERT_TRUE(server->ready()) << server->problem();
    storage::odbc::setConnectionString(server->connection());
    fillRegister(server->connection(), std::chrono::milliseconds(1000));
  }
  void TearDown() override {
    storage::odbc::setConnectionString("DSN=zlk");
    RegisterLookUpTest::TearDown();
  }
};

TEST_F(UnreachableRegister, CancelKeepsTheFormAndTheProgramAndTheLookUpOpensOnceTheServerIsBack) {
  struct Case {
    const char* what;
    std::function<bool()> befall, recover;
    const char* driverText;
  } cases[] = {
      {"stopped", [] { return server->stop() == 0; }, [] { return server->start() == 0; }, "Connection refused"},
      {"main process paused", [] { return server->pause(); }, [] { return server->resume(); }, "timeout expired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    std::vector<std::string> shown, captions, codes;
    std::string message;
    on(kFormTitle, [&](ScriptedUser& u, ui::Window& w) {
      u.type(w, "?DBI:KT_SCHET", "70");
      u.type(w, "?DBI:DT_CODE", "5");
      ASSERT_TRUE(c.befall());
      u.press(w, "?BUTTON6");  // the question's default answer: Cancel
    });
    on(kFormTitle, [&](ScriptedUser& u, ui::Window& w) {
      shown = {text(w, "?DBI:KT_SCHET"), text(w, "?DBI:DT_CODE")};
      captions = boxCaptions();
      if (!boxes.boxes().empty()) message = cp::toUtf8(boxes.last().text);
      ASSERT_TRUE(c.recover());
      u.press(w, "?BUTTON6");
    });
    pickPartner(codes);
    on(kFormTitle, [&](ScriptedUser& u, ui::Window& w) {
      shown.push_back(text(w, "?DBI:DT_CODE"));
      u.press(w, "?OK");
    });
    ASSERT_NO_FATAL_FAILURE(changePosting());

    EXPECT_EQ(dict::GLOBALRESPONSE, fw::response::kCompleted);
    EXPECT_EQ(shown, (std::vector<std::string>{"70", "5", "42"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"Файл занят", "Ошибка доступа к записи"}));
    EXPECT_NE(message.find("PARTNER"), std::string::npos) << message;
    EXPECT_NE(message.find(c.driverText), std::string::npos) << message;
    EXPECT_EQ(codes, std::vector<std::string>{"000042"});
    EXPECT_EQ(boxCount(), 2u);  // the second press asked nothing
    const auto p = postingsOnDisk();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].KT_SCHET, "70");
    EXPECT_EQ(p[0].DT_CODE, "000042");
  }
}

}  // namespace
}  // namespace zelk::test
