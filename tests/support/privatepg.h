#pragma once
// A PostgreSQL server of the test's own, for tests that restart, stop or pause it
// (which must not disturb the shared server of scripts/pg-test-server.sh): the same
// script runs it beside a command that hands its connection string over and waits
// until the test lets go. The server's main process is paused and continued with
// signals; it is restarted, stopped and started with pg_ctl (as the user the server
// runs as). The program defines ZELK_SOURCE_DIR.
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/storage/odbc/odbc.h"
#include "support/datasources.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace zelk::test {

class PrivateServer {
 public:
  PrivateServer() {
    handover_ = dir_.path() / "server";
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The command writes the server's data to the hand-over file and waits while
      // the file stands and the test's process lives; the script then stops the
      // server and removes its folder.
      const std::string script = std::string(ZELK_SOURCE_DIR) + "/scripts/pg-test-server.sh";
      const std::string test = std::to_string(::getppid());
      const char* command =
          "printf '%s\\n%s\\n' \"$ZELK_TEST_PG_DSN\" \"$ZELK_TEST_PG_PORT\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; "
          "while [ -e \"$1\" ] && kill -0 \"$2\" 2>/dev/null; do sleep 0.1; done";
      ::execl(script.c_str(), script.c_str(), "sh", "-c", command, "sh", handover_.c_str(), test.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!std::filesystem::exists(handover_) && std::chrono::steady_clock::now() < deadline && alive())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(handover_);
    std::getline(in, cs_);
    std::getline(in, port_);
    if (cs_.empty()) return;
    // Where the server keeps its data (the test's user is the server's superuser).
    dataDir_ = queryOne(cs_, "SHOW data_directory");
  }
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  ~PrivateServer() {
    if (paused_) resume();
    std::error_code ec;
    std::filesystem::remove(handover_, ec);
    if (pid_ > 0) {
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
  }

  // The connection string of the database "zlk" (with the two tables), "" when the
  // server did not start.
  const std::string& connection() const { return cs_; }
  bool ready() const { return !cs_.empty() && !dataDir_.empty(); }
  std::string problem() const { return cs_.empty() ? "the private server did not start" : "its data folder is unknown"; }

  int restart() { return pgCtl("restart -m fast -w -t 60"); }
  int stop() { return pgCtl("stop -m fast -w -t 60"); }
  int start() { return pgCtl("start -w -t 60"); }
  // Every client connection of the server ended by the server (as an administrator).
  int terminateClients() {
    return storage::odbc::runScript(cs_,
                                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE pid <> pg_backend_pid() AND backend_type = 'client backend';")
        .code;
  }
  // The server's main process paused (it accepts connections no more; the open ones
  // go on), or every process of the server (a frozen machine: nothing answers, though
  // the system still takes the bytes); and continued.
  bool pause(bool everything = false) {
    postmaster_ = postmaster();
    stopped_.clear();
    if (postmaster_ <= 0) return false;
    stopped_.push_back(postmaster_);
    if (everything) {
      std::ifstream children("/proc/" + std::to_string(postmaster_) + "/task/" + std::to_string(postmaster_) +
                             "/children");
      for (long pid = 0; children >> pid;) stopped_.push_back(static_cast<pid_t>(pid));
    }
    paused_ = true;
    for (pid_t pid : stopped_) paused_ = ::kill(pid, SIGSTOP) == 0 && paused_;
    return paused_;
  }
  // The first column of the first row of a query, on a connection of its own.
  std::string query(const std::string& sql) const { return queryOne(cs_, sql); }
  bool resume() {
    bool ok = !stopped_.empty();
    for (pid_t pid : stopped_) ok = ::kill(pid, SIGCONT) == 0 && ok;
    stopped_.clear();
    paused_ = false;
    return ok;
  }

 private:
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  static std::string trimmedFile(const std::filesystem::path& p) {
    std::string s = readAll(p.string());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  pid_t postmaster() const {
    std::ifstream in(dataDir_ + "/postmaster.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }
  // pg_ctl on the server's data folder, as the server's user when the test runs as
  // root; a start takes the options of the last one (postmaster.opts).
  int pgCtl(const std::string& what) const {
    const char* bin = std::getenv("ZELK_PG_BIN");
    std::string pgctl = std::string(bin ? bin : "/usr/lib/postgresql/15/bin") + "/pg_ctl";
    std::string options;
    if (what.rfind("start", 0) == 0) {
      // postmaster.opts holds the program and then its quoted options.
      std::string opts = trimmedFile(dataDir_ + "/postmaster.opts");
      const std::size_t first = opts.find(" \"");
      opts = first == std::string::npos ? std::string() : opts.substr(first + 1);
      // Without the data folder, which -D gives.
      const std::size_t d = opts.find("\"-D\" \"");
      if (d != std::string::npos) {
        const std::size_t end = opts.find('"', d + 6);
        opts.erase(d, end == std::string::npos ? std::string::npos : end - d + 2);
      }
      options = " -o '" + opts + "'";
    }
    std::string cmd = pgctl + " -D '" + dataDir_ + "' -l '" + dataDir_ + "/../test-server.log' " + what + options +
                      " >/dev/null 2>&1";
    if (::geteuid() == 0) cmd = "runuser -u postgres -- " + cmd;
    return std::system(cmd.c_str());
  }

  // The first column of the first row of a query, on a connection of its own.
  static std::string queryOne(const std::string& cs, const std::string& sql) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT st = SQL_NULL_HSTMT;
    std::string out;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::vector<SQLCHAR> c(cs.begin(), cs.end()), q(sql.begin(), sql.end());
    c.push_back(0);
    q.push_back(0);
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, c.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
      char buf[512] = {};
      SQLLEN ind = 0;
      if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)) && SQL_SUCCEEDED(SQLExecDirect(st, q.data(), SQL_NTS)) &&
          SQL_SUCCEEDED(SQLFetch(st)) && SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) &&
          ind != SQL_NULL_DATA)
        out = buf;
      if (st != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, st);
      SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
  }

  TempDir dir_;
  std::filesystem::path handover_;
  pid_t pid_ = -1;
  std::string cs_, port_, dataDir_;
  pid_t postmaster_ = -1;
  std::vector<pid_t> stopped_;
  bool paused_ = false;
};

// A test suite (Base's) whose cases share one private server, started before the first
// case when PostgreSQL is at hand (ZELK_TEST_PG_DSN; else server stays null) and ended
// after the last.
template <class Base>
class WithPrivateServer : public Base {
 protected:
  static void SetUpTestSuite() {
    Base::SetUpTestSuite();
    if (!sources->pgServer.empty()) server = new PrivateServer;
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
    Base::TearDownTestSuite();
  }

  static inline PrivateServer* server = nullptr;
};

}  // namespace zelk::test
