#pragma once
// The ODBC driver's connection to its data source and the mapping of the driver
// manager's diagnostics onto the storage error codes. Internal to the driver.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/file.h"
#include "platform/storage/odbc/values.h"
#include "platform/storage/odbc/watchdog.h"

namespace zelk::storage::odbc {

// A diagnostic record: SQLSTATE, the data source's native code and its message.
struct Diag {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};

// The first error record of a handle (a warning only when there is nothing else).
Diag diagnose(SQLSMALLINT type, SQLHANDLE h);
// A driver error carrying the data source's own code and text; a statement that gave
// up waiting for another connection's lock (isBusy) is kFileLocked with that text.
ErrorState driverError(const Diag& d);
// A refusal because another connection holds a lock for longer than the wait:
// SQLite's busy or locked database or table, PostgreSQL's lock timeout; and a
// statement that outlasted its own timeout.
bool isBusy(const Diag& d);
// The connection is gone (the server restarted, the backend was ended, the network
// dropped): SQLSTATE class 08, PostgreSQL's shutdown states, or the driver's text.
bool isLost(const Diag& d);
// A connection that could not be made because the server did not answer in time or
// refused it (down, restarting, unreachable), as against a data source, database or
// user that is not there, which no waiting mends.
bool isUnreachable(const Diag& d);
// A refusal for a duplicate key, as PostgreSQL, SQLite and the standard report it.
bool isDuplicate(const Diag& d);
// A refusal for a table that does not exist, by its SQLSTATE (ODBC 3 and 2, and
// PostgreSQL's own), or by SQLite's text, which comes with the general state.
bool isMissingTable(const Diag& d);
// A failed write: kDuplicateKey for a duplicate key, else a driver error.
ErrorState writeError(const Diag& d);
// A data source that could not be reached: kFileLocked (a busy file, not a missing
// one), with the driver's first line as its text.
ErrorState unreachableError(const Diag& d);

// A prepared statement with its buffers; result columns are bound once.
class Prepared {
 public:
  Prepared() = default;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  ~Prepared() {
    if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
  SQLHSTMT h = SQL_NULL_HSTMT;
  std::vector<Value> columns;  // every declared field, when the statement reads rows
  std::vector<Value> params;
};

// One connection: the environment and connection handles, the data source's quote
// character, whether a commit drops the prepared statements, the statements prepared
// on it and its transaction. The files of one thread with one connection string share
// one (shared()), so that a transaction takes in the rows of all of them.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { disconnect(); }

  // The calling thread's connection for the connection string cs, not yet connected
  // when it is new.
  static std::shared_ptr<Connection> shared(const std::string& cs);

  // Connects with the connection string cs, waiting for the server at most
  // loginTimeout (rounded up to whole seconds, at least 2), and sets the bounds of
  // every later wait: another connection's lock (busyWait(): SQLite's busy timeout,
  // PostgreSQL's lock timeout), a statement's (queryTimeout()) and TCP keep-alive
  // where the driver has it (psqlODBC). On PostgreSQL texts travel as WIN1251 where
  // the database holds WIN1251 or SQL_ASCII bytes, else as UTF8, converted value by
  // value (utf8()). A failure leaves its diagnostics in diag when asked.
  ErrorState connect(const std::string& cs, std::chrono::milliseconds loginTimeout, Diag* diag = nullptr);
  void disconnect();
  bool connected() const { return connected_; }
  const std::string& connectionString() const { return cs_; }

  // A connection found lost by a statement: the next use connects again (the
  // transaction it held is gone with it).
  bool lost() const { return lost_; }
  // A statement's bound on the connection's socket (PostgreSQL): past the wait for a
  // lock and the server's own statement timeout, the socket is shut down, and the
  // statement fails as on a lost connection (timedOut() then says so).
  Deadline bounded();
  void noteBound(const Deadline& d) {
    if (d.passed()) timedOut_ = lost_ = true;
  }
  // The connection was given up for a server that did not answer in time: the wait
  // for it is spent (cleared by the next connect).
  bool timedOut() const { return timedOut_; }
  // Takes note of a failure's diagnostics (marks the connection lost when it is).
  void note(const Diag& d) {
    if (isLost(d)) lost_ = true;
  }

  // Runs one statement of our own that returns no rows we read; a failure is a
  // driver error with the data source's text, its diagnostics in diag when asked.
  ErrorState exec(const std::string& sql, Diag* diag = nullptr);
  // The column names of a table, from the catalogue; false when the driver gives none.
  bool columnsOf(const std::string& table, std::vector<std::string>& names);
  // The statement prepared for decl's records with the text sql (made once per
  // connection); nullptr with the error in e.
  Prepared* prepare(const FileDecl& decl, const std::string& sql, bool readsRows, ErrorState& e);
  SQLHDBC dbc() const { return dbc_; }
  // The diagnostics of a failure of the connection handle (a statement it refused, a
  // commit, a setting), taken note of.
  Diag handleFailed();
  // The same for a statement handle's failure.
  Diag statementFailed(SQLHSTMT h);

  // The transaction: begin() opens it (autocommit off) or joins the one open and
  // answers its serial; end() with that serial commits at the last one joined (its
  // commit is retried by the caller); rollback() with it undoes the whole transaction
  // at once. A serial of a transaction already ended does nothing.
  ErrorState begin(unsigned& serial);
  ErrorState end(unsigned serial);
  ErrorState commit();  // the commit of the last end(), again (after the busy question)
  void rollback(unsigned serial);
  // The open transaction, which has written nothing, undone and left open (after a
  // failure that undid it).
  void restartEmpty() {
    if (depth_ > 0 && !touched_ && !lost_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  }
  bool inTransaction() const { return depth_ > 0; }
  unsigned transaction() const { return depth_ > 0 ? serial_ : 0; }
  // A statement ran in the open transaction: a lost connection cannot repeat it.
  void touch() {
    if (depth_ > 0) touched_ = true;
  }
  bool mayRepeat() const { return depth_ == 0 || !touched_; }

  const std::string& quote() const { return quote_; }
  // Texts go to and come from the data source in UTF-8, not as the program holds them.
  bool utf8() const { return utf8_; }
  // A statement that failed inside a transaction undoes the whole transaction
  // (PostgreSQL): it cannot simply be run again.
  bool failureEndsTransaction() const { return postgres_; }

 private:
  std::string info(SQLUSMALLINT what, std::string fallback);
  // The first column of the first row of a query of our own; "" when there is none.
  std::string single(const std::string& sql);
  ErrorState setAutocommit(bool on);
  ErrorState finish(bool commit);

  std::string cs_;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool lost_ = false;
  bool timedOut_ = false;
  int socket_ = -1;  // the connection's socket, where it could be told (PostgreSQL)
  std::string quote_;
  bool commitDropsStatements_ = false;
  bool utf8_ = false;
  bool postgres_ = false;
  std::map<std::pair<const FileDecl*, std::string>, std::unique_ptr<Prepared>> statements_;
  int depth_ = 0;
  unsigned serial_ = 0;
  bool touched_ = false;
};

}  // namespace zelk::storage::odbc
