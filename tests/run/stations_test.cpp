// Several stations on one PostgreSQL register, set up by the README's steps ("Several
// stations") on the tests' private server: the role that owns nothing and its grants,
// the pg_hba.conf line with the password in ~/.pgpass, psqlODBC's log turned off in
// the driver's section, the station's SQLite register moved over with \copy, the
// set-up that only checks the tables, two stations adding partners at once through
// the partner form, and a backup read back. The station is an ordinary user of the
// test's own (root makes it), its locale a desktop's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/tempdir.h"

namespace zelk::test {
namespace {

namespace fs = std::filesystem;

// Debian's section of psqlODBC's ANSI driver, as /etc/odbcinst.ini has it.
constexpr const char* kDebianDriverSection =
    "[PostgreSQL ANSI]\nDescription=PostgreSQL ODBC driver (ANSI version)\nDriver=psqlodbca.so\n"
    "Setup=libodbcpsqlS.so\nDebug=0\nCommLog=1\nUsageCount=1\n\n";

class StationsOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("ZELK_TEST_PG_PORT");
    if (!port) GTEST_SKIP() << "ZELK_TEST_PG_PORT is not set (run under scripts/pg-test-server.sh)";
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a station user of its own for the test";
    port_ = port;
    const char* bin = std::getenv("ZELK_PG_BIN");
    pgbin_ = bin ? bin : "/usr/lib/postgresql/15/bin";
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    user = std::make_unique<OrdinaryUser>(dir.path() / "home");
    ASSERT_TRUE(user->made()) << "useradd failed";
    if (user->run("test -r " ZELK_SOURCE_DIR "/scripts/run.sh && test -x " ZELK_BUILD_DIR "/zelk-script").status != 0)
      GTEST_SKIP() << "the source tree or the build cannot be read by another user";
    role_ = "zelk_station_" + std::to_string(::getpid());
    db_ = "zlk_office_" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (!hbaFile_.empty()) {
      std::string hba = readAll(hbaFile_);
      if (auto at = hba.find(hbaLine_); at != std::string::npos) hba.erase(at, hbaLine_.size());
      writeAll(hbaFile_, hba);
      admin("postgres", "SELECT pg_reload_conf();");
    }
    if (!db_.empty()) {
      admin("postgres", "DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE);");
      admin("postgres", "DROP DATABASE IF EXISTS " + db_ + "_restored WITH (FORCE);");
      admin("postgres", "DROP ROLE IF EXISTS " + role_ + ";");
    }
    if (user) shellStatus("rm -f /tmp/psqlodbc_*" + user->name() + "*");
  }

  // The administrator's tool on the server ("sudo -u postgres <tool>" on Debian): here
  // the private server's superuser.
  std::string server(const std::string& tool) const {
    return pgbin_ + "/" + tool + " -h 127.0.0.1 -p " + port_ + " -U zelk";
  }
  ShellResult admin(const std::string& database, const std::string& sql) const {
    writeAll(dir.path() / "admin.sql", sql + "\n");
    return shell(server("psql") + " -X -q -A -t -v ON_ERROR_STOP=1 -d " + database + " -f '" +
                     (dir.path() / "admin.sql").string() + "'",
                 dir.path());
  }
  // A step of the station's user: a shell script run as the user in a desktop locale,
  // with the station's driver configuration.
  ShellResult station(const std::string& script, const std::string& locale = "LANG=C.UTF-8") const {
    const fs::path file = user->home() / "step.sh";
    writeAll(file, "cd ~\n" + script + "\n");
    // What the test wrote into the home belongs to the user.
    shellStatus("chown -R " + user->name() + " '" + user->home().string() + "'");
    return user->run("sh " + file.string(), locale + " ODBCSYSINI=" + (user->home() / "sys").string() +
                                                " ASAN_OPTIONS=detect_leaks=0 PGBIN=" + pgbin_ + " PORT=" + port_ +
                                                " DB=" + db_ + " ROLE=" + role_);
  }
  std::vector<std::string> partnerCodes(const std::string& database) const {
    return lines(admin(database, "SELECT \"code\" FROM \"PARTNER\" ORDER BY 1;").out);
  }
  // psqlODBC's log files of the station's user.
  std::string logFiles() const {
    return shell("find /tmp -maxdepth 1 -name 'psqlodbc_*' -user " + user->name(), dir.path()).out;
  }
  std::string addPartnerScript(const std::string& code, const std::string& name) const {
    return "set DT_SCHET_A 60.1\nrun PR_TTT\n  wait \"Список партнеров\"\n  press ?INSERT:4\n"
           "  wait \"Добавить ???\"\n  type ?PAR:FLD_CODE " +
           code + "\n  type ?PAR:SHORTNAME \"" + name + "\"\n  type ?PAR:ORGNAME \"ООО " + name +
           "\"\n  press ?OK\n  wait \"Список партнеров\"\n  press ?CLOSE\nend\nexpect-no-box\n";
  }

  TempDir dir;
  std::unique_ptr<OrdinaryUser> user;
  std::string port_, pgbin_, role_, db_;
  fs::path hbaFile_;
  std::string hbaLine_;
};

TEST_F(StationsOnPostgres, TheAdministratorsStepsGiveARegisterTwoStationsAddTo) {
  const std::string schema = ZELK_SOURCE_DIR "/platform/storage/odbc/zlk-schema.sql";
  const std::string password = "pw-" + std::to_string(::getpid());

  // 1. The database: the role, the database and its tables owned by the administrator.
  ASSERT_EQ(admin("postgres", "CREATE ROLE " + role_ + " LOGIN PASSWORD '" + password + "';").status, 0);
  ASSERT_EQ(shellStatus(server("createdb") + " -E WIN1251 -l C -T template0 " + db_), 0);
  ASSERT_EQ(shellStatus(server("psql") + " -X -q -v ON_ERROR_STOP=1 -d " + db_ + " <" + schema + " >/dev/null"), 0);

  // 2. Listening: the private server listens on 127.0.0.1 already; the pg_hba.conf
  // line, first so that it wins over the test server's trust.
  const ShellResult hba = admin("postgres", "SHOW hba_file;");
  ASSERT_EQ(hba.status, 0) << hba.err;
  hbaFile_ = lines(hba.out).at(0);
  hbaLine_ = "host " + db_ + " " + role_ + " 127.0.0.1/32 scram-sha-256\n";
  writeAll(hbaFile_, hbaLine_ + readAll(hbaFile_));
  ASSERT_EQ(admin("postgres", "SELECT pg_reload_conf();").status, 0);

  // The station worked alone before: its own SQLite register, the example partners
  // and a registration of its own.
  fs::create_directories(user->home() / "sys");
  writeAll(user->home() / "sys/odbcinst.ini", kDebianDriverSection);
  ShellResult first = station("bash " ZELK_SOURCE_DIR "/scripts/run.sh --where");
  ASSERT_EQ(first.status, 0) << first.err;

  // 3. The station: the password in ~/.pgpass only, the DSN in place of the SQLite one.
  EXPECT_NE(station("$PGBIN/psql -X -w -h 127.0.0.1 -p $PORT -U $ROLE -d $DB -c 'SELECT 1'").status, 0)
      << "the pg_hba.conf line asks for the password";
  ASSERT_EQ(station("echo \"127.0.0.1:$PORT:$DB:$ROLE:" + password + "\" >>~/.pgpass\nchmod 600 ~/.pgpass").status, 0);
  writeAll(user->home() / ".odbc.ini", "[zlk]\nDescription=ZELK partner register\nDriver=PostgreSQL ANSI\n"
                                       "Servername=127.0.0.1\nPort=" + port_ + "\nDatabase=" + db_ + "\nUsername=" +
                                           role_ + "\n");
  // Without the grants the set-up says so in its line; with Debian's driver section,
  // the connection leaves psqlODBC's log file.
  ShellResult refused = station("bash " ZELK_SOURCE_DIR "/scripts/odbc-setup.sh");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("odbc-setup: the tables of data source \"zlk\" cannot be read as the program reads them: "
                              "[42501]",
                              0),
            0u)
      << refused.err;
  EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
  EXPECT_NE(logFiles(), "");
  shellStatus("rm -f /tmp/psqlodbc_*" + user->name() + "*");
  // The log off in the driver's section (the README's command, on the station's copy).
  ASSERT_EQ(station("sed -i 's/^CommLog=1$/CommLog=0/; s/^Debug=1$/Debug=0/' \"$ODBCSYSINI/odbcinst.ini\"").status, 0);
  // The grants.
  ASSERT_EQ(admin(db_, "GRANT SELECT, INSERT, UPDATE, DELETE ON \"PARTNER\", \"ANALIT\" TO " + role_ + ";").status, 0);

  // 4. The station's register moved over, as its user. It has no ANALIT rows yet (the
  // examples are partners only): that table's copy is left out.
  const auto move = [](const std::string& partnerWhere) {
    return "cd ~/.local/share/zelk\n"
           "sqlite3 -csv -header zlk.db 'SELECT * FROM \"PARTNER\"" +
           partnerWhere +
           ";' >partner.csv || exit 1\n"
           "sqlite3 -csv -header zlk.db 'SELECT * FROM \"ANALIT\";' >analit.csv || exit 1\n"
           "[ ! -s partner.csv ] || $PGBIN/psql -X -h 127.0.0.1 -p $PORT -U $ROLE -d $DB -c \"\\copy \\\"PARTNER\\\" "
           "FROM 'partner.csv' WITH (FORMAT csv, HEADER MATCH, ENCODING 'WIN1251')\" || exit 1\n"
           "[ ! -s analit.csv ] || $PGBIN/psql -X -h 127.0.0.1 -p $PORT -U $ROLE -d $DB -c \"\\copy \\\"ANALIT\\\" "
           "FROM 'analit.csv' WITH (FORMAT csv, HEADER MATCH, ENCODING 'WIN1251')\" || exit 1\n";
  };
  const ShellResult moved = station(move(""));
  ASSERT_EQ(moved.status, 0) << moved.out << moved.err;
  const std::vector<std::string> examples = {"000042", "000101", "000102", "000103", "000104", "000105",
                                             "000106", "000107", "000108", "000109", "000110", "001200"};
  EXPECT_EQ(partnerCodes(db_), examples);
  EXPECT_EQ(admin(db_, "SELECT count(*) FROM \"ANALIT\";").out, "0\n");
  // A second copy adds nothing.
  const ShellResult again = station(move(""));
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("duplicate key"), std::string::npos) << again.err;
  EXPECT_EQ(partnerCodes(db_), examples);
  // A registration the station made meanwhile, copied with the partners it holds left out.
  writeAll(user->home() / "analit.sql",
           cp::fromUtf8("INSERT INTO \"ANALIT\" (\"SCHET\", \"code\", \"NAME\", \"CRC\") VALUES ('60.1', '000042', "
                        "'Ромашка', 555);\n"));
  ASSERT_EQ(station("sqlite3 ~/.local/share/zelk/zlk.db <analit.sql").status, 0);
  const ShellResult rest = station(
      move(" WHERE \"code\" NOT IN ('\\''000042'\\'', '\\''000101'\\'', '\\''000102'\\'', '\\''000103'\\'', "
           "'\\''000104'\\'', '\\''000105'\\'', '\\''000106'\\'', '\\''000107'\\'', '\\''000108'\\'', "
           "'\\''000109'\\'', '\\''000110'\\'', '\\''001200'\\'')"));
  ASSERT_EQ(rest.status, 0) << rest.out << rest.err;
  EXPECT_EQ(partnerCodes(db_), examples);
  EXPECT_EQ(lines(admin(db_, "SELECT \"SCHET\", \"code\", convert_to(\"NAME\", 'UTF8'), \"CRC\" FROM \"ANALIT\";").out),
            std::vector<std::string>{"60.1|000042|\\xd0a0d0bed0bcd0b0d188d0bad0b0|555"});  // Ромашка

  // The set-up on the station, in a desktop locale and the C locale: nothing to make,
  // nothing to say, nothing loaded into the shared register.
  for (const char* locale : {"LANG=C.UTF-8", "LANG=C"}) {
    SCOPED_TRACE(locale);
    const ShellResult setup = station("bash " ZELK_SOURCE_DIR "/scripts/run.sh --where", locale);
    EXPECT_EQ(setup.status, 0) << setup.err;
    EXPECT_EQ(setup.err, "");
    EXPECT_EQ(partnerCodes(db_), examples);
  }

  // Two stations add a partner each at the same time, through the partner form.
  writeAll(user->home() / "first.zs", addPartnerScript("000201", "Станция один"));
  writeAll(user->home() / "second.zs", addPartnerScript("000202", "Станция два"));
  const ShellResult both = station(
      "cd ~\n" ZELK_BUILD_DIR "/zelk-script first.zs >first.out 2>&1 & one=$!\n" ZELK_BUILD_DIR
      "/zelk-script second.zs >second.out 2>&1 & two=$!\n"
      "wait $one; a=$?; wait $two; b=$?\necho \"$a $b\"\n");
  EXPECT_EQ(both.out, "0 0\n") << readAll(user->home() / "first.out") << readAll(user->home() / "second.out");
  std::vector<std::string> all = examples;
  all.push_back("000201");
  all.push_back("000202");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(partnerCodes(db_), all);
  EXPECT_EQ(lines(admin(db_, "SELECT \"code\", \"CRC\" FROM \"ANALIT\" ORDER BY 1;").out),
            (std::vector<std::string>{"000042|555", "000201|555", "000202|555"}));
  // psqlODBC kept no log of the station's connections.
  EXPECT_EQ(logFiles(), "");
  // The role owns nothing.
  EXPECT_EQ(admin(db_, "SELECT count(*) FROM pg_class WHERE relowner = '" + role_ + "'::regrole;").out, "0\n");

  // 5. The backup, read back into a database of its own.
  const std::string dump = (dir.path() / "zlk.dump").string();
  ASSERT_EQ(shellStatus(server("pg_dump") + " -Fc -f " + dump + " " + db_), 0);
  ASSERT_EQ(shellStatus(server("createdb") + " -E WIN1251 -l C -T template0 " + db_ + "_restored"), 0);
  ASSERT_EQ(shellStatus(server("pg_restore") + " --clean --if-exists -d " + db_ + "_restored " + dump), 0);
  EXPECT_EQ(partnerCodes(db_ + "_restored"), all);
}

}  // namespace
}  // namespace zelk::test
