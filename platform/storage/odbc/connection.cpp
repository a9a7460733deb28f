#include "platform/storage/odbc/connection.h"

#include <algorithm>
#include <set>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/core/numtext.h"
#include "platform/core/text.h"
#include "platform/storage/odbc/odbc.h"

namespace zelk::storage::odbc {
namespace {

// The shortest login wait psqlODBC's library keeps (a shorter one counts as 2 s).
constexpr std::chrono::milliseconds::rep kShortestLoginSeconds = 2;
// TCP keep-alive of an idle connection: the first probe after this many seconds
// without traffic, then one every interval (psqlODBC).
constexpr int kKeepAliveIdleSeconds = 5, kKeepAliveIntervalSeconds = 2;
// A statement's own bound beyond the wait for another connection's lock, where the
// driver keeps it in whole seconds (SQL_ATTR_QUERY_TIMEOUT).
constexpr std::chrono::milliseconds kStatementMargin{1000};

// PostgreSQL's bounds within the one wait: the server tells a lock first, then a
// statement that outlasts its own timeout, and at the wait's end the program shuts the
// socket of a server that has not answered (Deadline). So a lock and a frozen server
// are both asked about within the wait.
std::chrono::milliseconds serverMargin() {
  return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(500), busyWait() / 4);
}
std::chrono::milliseconds lockBound() { return busyWait() - 2 * serverMargin(); }
std::chrono::milliseconds statementBound() { return busyWait() - serverMargin(); }

}  // namespace

Diag diagnose(SQLSMALLINT type, SQLHANDLE h) {
  Diag first, error;
  bool haveFirst = false, haveError = false;
  for (SQLSMALLINT i = 1; !haveError; ++i) {
    SQLCHAR state[6] = {};
    SQLCHAR msg[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len);
    if (!SQL_SUCCEEDED(r)) break;
    Diag d;
    d.state.assign(reinterpret_cast<const char*>(state), ::strnlen(reinterpret_cast<const char*>(state), 5));
    d.native = native;
    d.message.assign(reinterpret_cast<const char*>(msg), ::strnlen(reinterpret_cast<const char*>(msg), sizeof msg));
    if (!haveFirst) {
      first = d;
      haveFirst = true;
    }
    if (d.state.compare(0, 2, "01") != 0) {
      error = std::move(d);
      haveError = true;
    }
  }
  return haveError ? error : first;
}

namespace {

bool containsNoCase(std::string_view s, std::string_view what) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(s.begin(), s.end(), what.begin(), what.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != s.end();
}

}  // namespace

bool isDuplicate(const Diag& d) {
  constexpr SQLINTEGER kSqliteConstraint = 19;
  if (d.state == "23505" || d.state == "23000") return true;
  if (d.message.find("UNIQUE constraint failed") != std::string::npos) return true;
  return d.state == "HY000" && d.native == kSqliteConstraint && containsNoCase(d.message, "unique");
}

bool isBusy(const Diag& d) {
  if (d.state == "55P03") return true;  // PostgreSQL: lock_not_available
  // A statement's own timeout: PostgreSQL's statement_timeout, the standard's.
  if (d.state == "57014" && containsNoCase(d.message, "timeout")) return true;
  if (d.state == "HYT00") return true;
  // SQLite's SQLITE_BUSY and SQLITE_LOCKED come with the general state and their text.
  if (d.state != "HY000" && d.state != "S1000") return false;
  return containsNoCase(d.message, "database is locked") || containsNoCase(d.message, "database table is locked");
}

bool isLost(const Diag& d) {
  if (d.state.compare(0, 2, "08") == 0) return true;
  // PostgreSQL: the backend ended by the administrator, a crash or a shut-down.
  if (d.state == "57P01" || d.state == "57P02" || d.state == "57P03") return true;
  for (std::string_view text : {"connection lost", "connection has been lost", "server closed the connection",
                                "no connection to the server", "could not receive data from server",
                                "could not send data to server"})
    if (containsNoCase(d.message, text)) return true;
  return false;
}

bool isUnreachable(const Diag& d) {
  // Not there: no such data source or driver, a database or user the server does not
  // know, a login it refuses.
  if (d.state.compare(0, 2, "IM") == 0) return false;
  for (std::string_view text : {"does not exist", "authentication failed", "no pg_hba.conf entry", "password"})
    if (containsNoCase(d.message, text)) return false;
  return isLost(d) || d.state == "HYT00" || d.state == "HYT01";
}

bool isMissingTable(const Diag& d) {
  if (d.state == "42S02" || d.state == "S0002" || d.state == "42P01") return true;
  return d.state == "HY000" && containsNoCase(d.message, "no such table");
}

ErrorState writeError(const Diag& d) {
  if (!isDuplicate(d)) return driverError(d);
  ErrorState e = errorOf(kDuplicateKey);
  e.fileCode = d.native;
  e.fileText = d.message;
  return e;
}

ErrorState driverError(const Diag& d) {
  ErrorState e = errorOf(isBusy(d) ? kFileLocked : kDriverError);
  e.fileCode = d.native;
  e.fileText = d.message.empty() ? "SQLSTATE " + d.state : d.message;
  return e;
}

ErrorState unreachableError(const Diag& d) {
  ErrorState e = driverError(d);
  e.code = kFileLocked;
  std::string first = e.fileText.substr(0, e.fileText.find('\n'));
  e.text = std::string(trimRight(first, " \t\r;"));
  return e;
}

std::shared_ptr<Connection> Connection::shared(const std::string& cs) {
  thread_local std::map<std::string, std::weak_ptr<Connection>> open;
  std::weak_ptr<Connection>& known = open[cs];
  if (std::shared_ptr<Connection> c = known.lock()) return c;
  auto c = std::make_shared<Connection>();
  c->cs_ = cs;
  known = c;
  return c;
}

ErrorState Connection::connect(const std::string& cs, std::chrono::milliseconds loginTimeout, Diag* diag) {
  disconnect();
  cs_ = cs;
  lost_ = false;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
    env_ = SQL_NULL_HENV;
    ErrorState e = errorOf(kDriverError);
    e.fileText = "the ODBC driver manager cannot be used";
    return e;
  }
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
    dbc_ = SQL_NULL_HDBC;
    return driverError(diagnose(SQL_HANDLE_ENV, env_));
  }
  // The wait for the server: the login's, and every later request's where the driver
  // keeps one (a driver without them refuses the attribute, which changes nothing).
  const SQLULEN seconds = static_cast<SQLULEN>(std::max<std::chrono::milliseconds::rep>(
      kShortestLoginSeconds, (loginTimeout.count() + 999) / 1000));
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  const std::string wait = numberText(busyWait().count());
  // SQLite's driver takes its busy timeout from the connection string alone, the first
  // of two winning (the data source's own comes last); psqlODBC passes over it, and
  // takes its TCP keep-alive from there (SQLite's passes over that).
  const std::string keepAlive = "KeepaliveTime=" + numberText(kKeepAliveIdleSeconds) +
                                ";KeepaliveInterval=" + numberText(kKeepAliveIntervalSeconds) + ";";
  std::vector<SQLCHAR> in;
  for (std::string_view part : {std::string_view("Timeout="), std::string_view(wait), std::string_view(";"),
                                std::string_view(keepAlive), std::string_view(cs)})
    in.insert(in.end(), part.begin(), part.end());
  in.push_back(0);
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  const std::set<int> before = connectedSockets();
  SQLRETURN r = SQLDriverConnect(dbc_, nullptr, in.data(), SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    Diag d = diagnose(SQL_HANDLE_DBC, dbc_);
    ErrorState e = isUnreachable(d) ? unreachableError(d) : driverError(d);
    if (diag) *diag = std::move(d);
    disconnect();
    return e;
  }
  connected_ = true;
  lost_ = false;
  timedOut_ = false;

  quote_ = info(SQL_IDENTIFIER_QUOTE_CHAR, "\"");
  if (quote_ == " ") quote_.clear();
  SQLUSMALLINT behaviour = SQL_CB_PRESERVE;
  if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour, sizeof behaviour, nullptr)))
    commitDropsStatements_ = behaviour == SQL_CB_DELETE;
  postgres_ = info(SQL_DBMS_NAME, "") == "PostgreSQL";
  if (postgres_) {
    socket_ = newSocket(before, connectedSockets());
    const std::string lock = numberText(lockBound().count()), statement = numberText(statementBound().count());
    for (const std::string& set : {"SET lock_timeout = " + lock, "SET statement_timeout = " + statement})
      if (ErrorState e = exec(set, diag); e.code) {
        disconnect();
        return e;
      }
    // The program's texts are 1251 bytes. A database in another encoding may hold
    // letters 1251 lacks: its texts are read in UTF8 and converted one by one, so that
    // such a letter spoils no other row.
    const std::string server = single("SHOW server_encoding");
    utf8_ = !server.empty() && server != "WIN1251" && server != "SQL_ASCII";
    if (ErrorState e = exec(utf8_ ? "SET client_encoding TO 'UTF8'" : "SET client_encoding TO 'WIN1251'", diag);
        e.code) {
      disconnect();
      return e;
    }
  }
  // Made again inside a transaction that had run nothing yet: it goes on here.
  if (depth_ > 0)
    if (ErrorState e = setAutocommit(false); e.code) {
      disconnect();
      return e;
    }
  return {};
}

Deadline Connection::bounded() {
  return Deadline(postgres_ ? socket_ : -1, busyWait());
}

void Connection::disconnect() {
  statements_.clear();
  socket_ = -1;
  if (connected_ && depth_ > 0) {
    // A driver may refuse to disconnect in the middle of a transaction: it is over.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }
  if (connected_) SQLDisconnect(dbc_);
  connected_ = false;
  if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = SQL_NULL_HDBC;
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  env_ = SQL_NULL_HENV;
}

Diag Connection::handleFailed() {
  Diag d = diagnose(SQL_HANDLE_DBC, dbc_);
  // psqlODBC refuses a statement on a lost connection without a word: it says so when asked.
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (d.state.empty() && SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE) {
    d.state = "08S01";
    d.message = "connection lost";
  }
  note(d);
  return d;
}

Diag Connection::statementFailed(SQLHSTMT h) {
  Diag d = diagnose(SQL_HANDLE_STMT, h);
  if (d.state.empty()) return handleFailed();  // told on the connection, if anywhere
  note(d);
  return d;
}

ErrorState Connection::exec(const std::string& sql, Diag* diag) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) {
    Diag d = handleFailed();
    if (diag) *diag = d;
    return driverError(d);
  }
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  SQLRETURN r;
  {
    Deadline bound = bounded();
    r = SQLExecDirect(h, text.data(), SQL_NTS);
    noteBound(bound);
  }
  ErrorState e;
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    Diag d = statementFailed(h);
    e = driverError(d);
    if (diag) *diag = std::move(d);
  } else {
    touch();
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return e;
}

Prepared* Connection::prepare(const FileDecl& decl, const std::string& sql, bool readsRows, ErrorState& e) {
  auto key = std::make_pair(&decl, sql);
  auto it = statements_.find(key);
  if (it != statements_.end()) return it->second.get();
  auto st = std::make_unique<Prepared>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st->h))) {
    st->h = SQL_NULL_HSTMT;
    e = driverError(handleFailed());
    return nullptr;
  }
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  if (!SQL_SUCCEEDED(SQLPrepare(st->h, text.data(), SQL_NTS))) {
    e = driverError(statementFailed(st->h));
    return nullptr;
  }
  // A statement's own bound. Not on PostgreSQL: psqlODBC would replace the session's
  // statement_timeout by whole seconds around the statement and then clear it, leaving
  // every later statement of ours unbounded on the server.
  if (!postgres_) {
    const SQLULEN seconds = static_cast<SQLULEN>((busyWait() + kStatementMargin).count() + 999) / 1000;
    SQLSetStmtAttr(st->h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  }
  if (readsRows) {
    st->columns.reserve(decl.fields.size());
    for (const FieldDesc& f : decl.fields) st->columns.emplace_back(f, utf8_);
    for (std::size_t i = 0; i < st->columns.size(); ++i) {
      Value& v = st->columns[i];
      if (!SQL_SUCCEEDED(SQLBindCol(st->h, static_cast<SQLUSMALLINT>(i + 1), v.ctype, v.ptr(), v.capacity(), &v.ind))) {
        e = driverError(diagnose(SQL_HANDLE_STMT, st->h));
        return nullptr;
      }
    }
  }
  Prepared* p = st.get();
  statements_.emplace(std::move(key), std::move(st));
  return p;
}

ErrorState Connection::setAutocommit(bool on) {
  SQLRETURN r = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
  if (!SQL_SUCCEEDED(r)) return driverError(handleFailed());
  return {};
}

ErrorState Connection::begin(unsigned& serial) {
  if (depth_ == 0) {
    if (ErrorState e = setAutocommit(false); e.code) return e;
    ++serial_;
    touched_ = false;
  }
  ++depth_;
  serial = serial_;
  return {};
}

ErrorState Connection::end(unsigned serial) {
  if (depth_ == 0 || serial != serial_) return {};
  if (depth_ > 1) {
    --depth_;
    return {};
  }
  return commit();
}

ErrorState Connection::commit() {
  if (depth_ == 0) return {};
  SQLRETURN r;
  {
    Deadline bound = bounded();
    r = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    noteBound(bound);
  }
  if (!SQL_SUCCEEDED(r)) {
    ErrorState e = driverError(handleFailed());
    // SQLite keeps a transaction whose commit found the database busy: the caller
    // may commit it again; any other failure undoes it.
    if (e.code == kFileLocked && !lost_) return e;
    finish(false);
    return e;
  }
  return finish(true);
}

void Connection::rollback(unsigned serial) {
  if (depth_ == 0 || serial != serial_) return;
  finish(false);
}

ErrorState Connection::finish(bool committed) {
  if (!committed && !lost_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  depth_ = 0;
  touched_ = false;
  ErrorState a = lost_ ? ErrorState{} : setAutocommit(true);
  if (commitDropsStatements_) statements_.clear();
  return a;
}

bool Connection::columnsOf(const std::string& table, std::vector<std::string>& names) {
  names.clear();
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) return false;
  std::vector<SQLCHAR> t(table.begin(), table.end());
  t.push_back(0);
  bool ok = SQL_SUCCEEDED(SQLColumns(h, nullptr, 0, nullptr, 0, t.data(), SQL_NTS, nullptr, 0));
  SQLCHAR name[256];
  SQLLEN ind = 0;
  constexpr SQLUSMALLINT kColumnName = 4;
  ok = ok && SQL_SUCCEEDED(SQLBindCol(h, kColumnName, SQL_C_CHAR, name, sizeof name, &ind));
  while (ok) {
    SQLRETURN r = SQLFetch(h);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) {
      ok = false;
      break;
    }
    if (ind != SQL_NULL_DATA)
      names.emplace_back(reinterpret_cast<const char*>(name), ::strnlen(reinterpret_cast<const char*>(name), sizeof name));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return ok && !names.empty();
}

std::string Connection::single(const std::string& sql) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) return {};
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  char buf[256] = {};
  SQLLEN ind = 0;
  std::string out;
  if (SQL_SUCCEEDED(SQLExecDirect(h, text.data(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(h)) &&
      SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA)
    out.assign(buf, ::strnlen(buf, sizeof buf));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return out;
}

std::string Connection::info(SQLUSMALLINT what, std::string fallback) {
  char buf[256] = {};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc_, what, buf, sizeof buf, &len))) return fallback;
  return std::string(buf, ::strnlen(buf, sizeof buf));
}

}  // namespace zelk::storage::odbc
