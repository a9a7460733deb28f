// The ODBC driver on a PostgreSQL server of the test's own that is restarted, stopped,
// paused and whose backends are ended while a table is open: a lost connection is made
// again and the statement repeated once; a server that cannot be reached is waited
// for as a lock is, then the busy question decides; a transaction cut in the middle
// leaves nothing of itself.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/declarations.h"
#include "dictionary/records.h"
#include "platform/storage/file.h"
#include "platform/storage/odbc/odbc.h"
#include "platform/storage/sharelock.h"
#include "support/datasources.h"
#include "support/privatepg.h"

namespace zelk::test {
namespace {

namespace odbc = storage::odbc;
using dict::ParRecord;
using storage::TypedFile;

constexpr std::uint8_t kShared = storage::mode::kReadWrite | storage::mode::kDenyNone;

class OutageTest : public WithPrivateServer<::testing::Test> {
 protected:
  void SetUp() override {
    if (!server) GTEST_SKIP() << "ZELK_TEST_PG_DSN is not set";
    ASSERT_TRUE(server->ready()) << server->problem();
    odbc::setConnectionString(server->connection());
    ASSERT_EQ(odbc::runScript(server->connection(), "DELETE FROM \"PARTNER\";").code, 0);
    storage::setLockBusyQuestion([this](const std::string& file) {
      asked.push_back(file);
      return answer ? answer() : false;
    });
  }
  void TearDown() override {
    storage::setLockBusyQuestion(nullptr);
    odbc::setBusyWait(std::chrono::seconds(storage::kLockWaitSeconds));
    odbc::setConnectionString("DSN=zlk");
  }

  static int add(TypedFile<ParRecord>& f, std::string_view code) {
    f.clearBuffer();
    f.rec.FLD_CODE = code;
    f.rec.SHORTNAME = "Name";
    return f.add();
  }
  // Every code in the table, read by another station (a thread of its own).
  static std::vector<std::string> codes() {
    std::vector<std::string> out;
    std::thread([&] {
      TypedFile<ParRecord> f(dict::PARTNER_DECL);
      if (f.open(kShared) != 0 || f.set(dict::par::FULLCODE) != 0) return;
      while (f.next() == 0) out.push_back(f.rec.FLD_CODE.str());
    }).join();
    return out;
  }

  std::vector<std::string> asked;
  std::function<bool()> answer;
};

// Each case: what befalls the server while PARTNER is open with one partner read, the
// add that follows, what it answers, the questions asked, what the table holds.
TEST_F(OutageTest, AnOpenTableOutlivesItsServer) {
  struct Case {
    const char* what;
    std::function<void()> befall;
    std::function<bool()> answer;  // the busy question's answer
    int code;
    std::size_t questions;
    std::vector<std::string> rows;
    std::function<void()> after = [] {};
  };
  std::thread starter;
  const Case cases[] = {
      {"restarted", [] { ASSERT_EQ(server->restart(), 0); }, nullptr, 0, 0, {"000001", "000002"}},
      {"its backends ended", [] { ASSERT_EQ(server->terminateClients(), 0); }, nullptr, 0, 0, {"000001", "000002"}},
      {"stopped, started again within the wait",
       [&] {
         ASSERT_EQ(server->stop(), 0);
         starter = std::thread([] {
           std::this_thread::sleep_for(std::chrono::seconds(1));
           server->start();
         });
       },
       nullptr, 0, 0, {"000001", "000002"}, [&] { starter.join(); }},
      {"stopped, the wait given up", [] { ASSERT_EQ(server->stop(), 0); }, nullptr, storage::kFileLocked, 1,
       {"000001"}},
      {"stopped, waited for again until it is back",
       [] { ASSERT_EQ(server->stop(), 0); },
       [] { return server->start() == 0; }, 0, 1, {"000001", "000002"}},
      {"main process paused (open connections go on)", [] { ASSERT_TRUE(server->pause()); }, nullptr, 0, 0,
       {"000001", "000002"}, [] { server->resume(); }},
  };
  odbc::setBusyWait(std::chrono::milliseconds(4000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (server->start() != 0) {
      // Started already: pg_ctl refuses a second start.
    }
    ASSERT_EQ(odbc::runScript(server->connection(), "DELETE FROM \"PARTNER\";").code, 0);
    asked.clear();
    answer = c.answer;
    {
      TypedFile<ParRecord> f(dict::PARTNER_DECL);
      ASSERT_EQ(f.open(kShared), 0) << storage::lastError().fileText;
      ASSERT_EQ(add(f, "000001"), 0);
      ASSERT_EQ(f.set(dict::par::FULLCODE), 0);
      ASSERT_EQ(f.next(), 0);
      c.befall();
      const int r = add(f, "000002");
      EXPECT_EQ(r, c.code) << storage::lastError().fileText;
      if (c.code == storage::kFileLocked) {
        EXPECT_NE(storage::lastError().fileText.find("refused"), std::string::npos) << storage::lastError().fileText;
      }
      EXPECT_EQ(asked.size(), c.questions);
      c.after();
      server->start();
      // Whatever befell it, the table goes on being read.
      ASSERT_EQ(f.set(dict::par::FULLCODE), 0);
      EXPECT_EQ(f.next(), 0) << storage::lastError().fileText;
    }
    EXPECT_EQ(codes(), c.rows);
  }
}

// A server whose main process is paused takes no new connection: an open waits the
// bound (the login's timeout), asks, and opens once the server goes on.
TEST_F(OutageTest, AnOpenOnAPausedServerAsksWithinTheBound) {
  odbc::setBusyWait(std::chrono::milliseconds(500));
  ASSERT_TRUE(server->pause());
  answer = [] { return server->resume(); };
  const auto start = std::chrono::steady_clock::now();
  TypedFile<ParRecord> f(dict::PARTNER_DECL);
  EXPECT_EQ(f.open(kShared), 0) << storage::lastError().fileText;
  EXPECT_EQ(asked, std::vector<std::string>{"PARTNER"});
  // Bounded: the login waits at most its shortest timeout before the question.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  ASSERT_TRUE(server->pause());
  asked.clear();
  answer = nullptr;  // given up
  TypedFile<ParRecord> g(dict::PARTNER_DECL);
  std::thread([&] { EXPECT_EQ(g.open(kShared), storage::kFileLocked); }).join();
  EXPECT_EQ(asked, std::vector<std::string>{"PARTNER"});
  server->resume();
}

// A server that froze whole (every process paused: the system takes the bytes, nothing
// answers) while a table is open: the statement's wait on its socket is bounded, the
// question comes, and waited for again once the server goes on, the add is made.
TEST_F(OutageTest, AStatementOnAFrozenServerAsksWithinTheBound) {
  odbc::setBusyWait(std::chrono::milliseconds(1000));
  TypedFile<ParRecord> f(dict::PARTNER_DECL);
  ASSERT_EQ(f.open(kShared), 0) << storage::lastError().fileText;
  ASSERT_EQ(add(f, "000001"), 0);
  ASSERT_TRUE(server->pause(true));
  answer = [] { return server->resume(); };
  EXPECT_EQ(add(f, "000002"), 0) << storage::lastError().fileText;
  EXPECT_EQ(asked, std::vector<std::string>{"PARTNER"});
  EXPECT_EQ(codes(), (std::vector<std::string>{"000001", "000002"}));
}

// A server that froze whole, or the connection's own backend stopped, while a
// statement waits on it: asked about within the same wait as a lock (not the wait, the
// socket's margin and a login more); waited for again, the statement is made on a new
// connection once one answers.
TEST_F(OutageTest, AFrozenServerIsAskedAboutWithinTheLocksWait) {
  const auto wait = std::chrono::milliseconds(2000);
  odbc::setBusyWait(wait);
  struct Case {
    const char* what;
    std::function<bool()> freeze, answer;
    std::function<void()> after;
  };
  pid_t backend = -1;
  const Case cases[] = {
      {"every process of the server", [] { return server->pause(true); }, [] { return server->resume(); }, [] {}},
      {"the connection's backend",
       [&] {
         backend = static_cast<pid_t>(std::atol(server->query("SELECT pid FROM pg_stat_activity WHERE backend_type = "
                                                              "'client backend' AND pid <> pg_backend_pid()")
                                                     .c_str()));
         return backend > 0 && ::kill(backend, SIGSTOP) == 0;
       },
       [] { return true; },  // the backend stays stopped: a new one answers
       [&] { ::kill(backend, SIGCONT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(odbc::runScript(server->connection(), "DELETE FROM \"PARTNER\";").code, 0);
    asked.clear();
    {
      TypedFile<ParRecord> f(dict::PARTNER_DECL);
      ASSERT_EQ(f.open(kShared), 0) << storage::lastError().fileText;
      ASSERT_EQ(add(f, "000001"), 0);
      std::chrono::steady_clock::duration askedAfter{};
      ASSERT_TRUE(c.freeze());
      const auto start = std::chrono::steady_clock::now();
      answer = [&] {
        askedAfter = std::chrono::steady_clock::now() - start;
        return c.answer();
      };
      EXPECT_EQ(add(f, "000002"), 0) << storage::lastError().fileText;
      EXPECT_EQ(asked, std::vector<std::string>{"PARTNER"});
      EXPECT_GE(askedAfter, wait);
      EXPECT_LT(askedAfter, wait + wait / 2);
    }
    c.after();
    EXPECT_EQ(codes(), (std::vector<std::string>{"000001", "000002"}));
  }
}

// A server that is slow but answers ends a statement past its own timeout itself, also
// after the statements prepared before it: the busy question, not a lost connection
// made again; Cancel gives the server's words.
TEST_F(OutageTest, ASlowServerEndsTheStatementItselfAndIsAskedAbout) {
  const std::string cs = server->connection();
  ASSERT_EQ(odbc::runScript(cs,
                            "ALTER TABLE \"PARTNER\" RENAME TO \"PARTNER_ROWS\";\n"
                            "CREATE TABLE zelk_delay (s float8);\nINSERT INTO zelk_delay VALUES (0);\n"
                            "CREATE VIEW \"PARTNER\" AS SELECT * FROM \"PARTNER_ROWS\" "
                            "WHERE pg_sleep((SELECT s FROM zelk_delay)) IS NOT NULL;")
                .code,
            0);
  const auto wait = std::chrono::milliseconds(1000);
  odbc::setBusyWait(wait);
  {
    TypedFile<ParRecord> f(dict::PARTNER_DECL);
    ASSERT_EQ(f.open(kShared), 0) << storage::lastError().fileText;
    ASSERT_EQ(add(f, "000001"), 0);  // a prepared statement ran on the connection
    ASSERT_EQ(f.set(dict::par::FULLCODE), 0);
    ASSERT_EQ(f.next(), 0);
    ASSERT_EQ(odbc::runScript(cs, "UPDATE zelk_delay SET s = 6;").code, 0);
    std::chrono::steady_clock::duration askedAfter{};
    const auto start = std::chrono::steady_clock::now();
    answer = [&] {
      askedAfter = std::chrono::steady_clock::now() - start;
      return false;
    };
    EXPECT_EQ(f.records(), 0u);
    EXPECT_LT(askedAfter, wait + wait / 2);  // the server's own timeout, on the same connection
    EXPECT_EQ(storage::lastError().code, storage::kFileLocked);
    EXPECT_NE(storage::lastError().fileText.find("statement timeout"), std::string::npos)
        << storage::lastError().fileText;
    EXPECT_EQ(asked, std::vector<std::string>{"PARTNER"});
  }
  EXPECT_EQ(odbc::runScript(cs,
                            "DROP VIEW \"PARTNER\";\nDROP TABLE zelk_delay;\n"
                            "ALTER TABLE \"PARTNER_ROWS\" RENAME TO \"PARTNER\";")
                .code,
            0);
}

// A transaction cut after its first row leaves neither row; the table is written
// again at once afterwards, on a new connection.
TEST_F(OutageTest, ATransactionCutInTheMiddleLeavesNothing) {
  TypedFile<ParRecord> f(dict::PARTNER_DECL);
  ASSERT_EQ(f.open(kShared), 0) << storage::lastError().fileText;
  ASSERT_EQ(f.lock(), 0);
  ASSERT_EQ(add(f, "000001"), 0);
  ASSERT_EQ(server->terminateClients(), 0);
  EXPECT_NE(add(f, "000002"), 0);
  EXPECT_EQ(f.rollback(), 0);
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(add(f, "000003"), 0) << storage::lastError().fileText;
  EXPECT_EQ(codes(), std::vector<std::string>{"000003"});
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace zelk::test
