// The set-up of the partner register, scripts/odbc-setup.sh, run as a desktop session
// runs it (a UTF-8 locale) and in the C locale, in a bare environment with an ODBC
// configuration of its own in a temporary folder: the example partners loaded and
// counted, a missing file or a refused statement said in one line with exit status 1,
// and what a register holds never emptied or replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "support/files.h"
#include "support/shell.h"
#include "support/tempdir.h"

namespace zelk::test {
namespace {

namespace fs = std::filesystem;

const char* const kLocales[] = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LANG=C", ""};
const std::vector<std::string> kExampleCodes = {"000042", "000101", "000102", "000103", "000104", "000105",
                                                "000106", "000107", "000108", "000109", "000110", "001200"};
const std::string kLoaded = "odbc-setup: 12 example partners loaded into data source \"zlk\"\n";

class OdbcSetupScript : public ::testing::Test {
 protected:
  // A copy of the scripts and the files they read, laid out as in the source tree, so
  // that a case can take one away.
  void SetUp() override {
    const fs::path src(ZELK_SOURCE_DIR);
    for (const char* f : {"scripts/odbc-setup.sh", "scripts/layout.sh", "platform/storage/odbc/zlk-schema.sql",
                          "examples/partners.sql"}) {
      fs::create_directories((tree() / f).parent_path());
      fs::copy_file(src / f, tree() / f);
    }
    fresh();
  }
  fs::path tree() const { return dir.path() / "tree"; }
  fs::path config() const { return dir.path() / "config"; }
  fs::path registerFile() const { return dir.path() / "data/zelk/zlk.db"; }

  // No ODBC configuration and no register yet.
  void fresh() {
    fs::remove_all(config());
    fs::remove_all(dir.path() / "data");
    fs::create_directories(config());
  }
  // The command with the user's ODBC configuration in the folder, in a bare environment
  // with the locale given ("" the C locale).
  ShellResult run(const std::string& command, const std::string& locale) const {
    return shell("env -i PATH=\"$PATH\" HOME='" + dir.path().string() + "' ODBCSYSINI='" + config().string() +
                     "' ODBCINI='" + (config() / "odbc.ini").string() + "' XDG_DATA_HOME='" +
                     (dir.path() / "data").string() + "' " + locale + " " + command,
                 dir.path());
  }
  ShellResult setup(const std::string& locale, bool examples = true) const {
    return run("bash '" + (tree() / "scripts/odbc-setup.sh").string() + "'" + (examples ? " --examples" : ""), locale);
  }
  // Statements run in the data source; the values printed, one line a row.
  std::vector<std::string> query(const std::string& sql) const {
    writeAll(dir.path() / "query.sql", sql + "\n");
    return lines(run("isql -b -d, zlk <'" + (dir.path() / "query.sql").string() + "'", "").out);
  }
  std::vector<std::string> codes() const { return query("SELECT \"code\" FROM \"PARTNER\" ORDER BY 1;"); }

  TempDir dir;
};

// One line, "odbc-setup: " and what is said.
void saysInOneLine(const ShellResult& r, const std::string& what) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("odbc-setup: " + what, 0), 0u) << r.err;
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

TEST_F(OdbcSetupScript, LoadsTheExamplePartnersInEveryLocaleAndSaysHowMany) {
  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    fresh();
    const ShellResult first = setup(locale);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "odbc-setup: data source \"zlk\" registered in " + (config() / "odbc.ini").string() + " over " +
                             registerFile().string() + "\n" + kLoaded);
    EXPECT_EQ(codes(), kExampleCodes);
    // The names as the file has them, in the program's code page.
    EXPECT_EQ(query("SELECT \"ORGNAME\" FROM \"PARTNER\" WHERE \"code\" = '000042';"),
              std::vector<std::string>{cp::fromUtf8("ООО \"Ромашка\"")});

    // Run again: nothing to say, nothing loaded twice.
    const ShellResult again = setup(locale);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out + again.err, "");
    EXPECT_EQ(codes(), kExampleCodes);
  }
}

TEST_F(OdbcSetupScript, AMissingFileIsSaidAndNothingIsSetUp) {
  struct Case {
    const char* file;  // taken away
    bool examples;
    std::string says;
  } cases[] = {
      {"platform/storage/odbc/zlk-schema.sql", false,
       "the schema script " + (tree() / "platform/storage/odbc/zlk-schema.sql").string() + " is missing"},
      {"platform/storage/odbc/zlk-schema.sql", true,
       "the schema script " + (tree() / "platform/storage/odbc/zlk-schema.sql").string() + " is missing"},
      {"examples/partners.sql", true,
       "the example partners " + (tree() / "examples/partners.sql").string() + " are missing"},
      {"scripts/layout.sh", false, (tree() / "scripts/layout.sh").string() + " is missing"},
  };
  for (const Case& c : cases) {
    for (const char* locale : kLocales) {
      SCOPED_TRACE(std::string(c.file) + (c.examples ? " --examples " : " ") + locale);
      fresh();
      const fs::path kept = dir.path() / "kept";
      fs::rename(tree() / c.file, kept);
      const ShellResult r = setup(locale, c.examples);
      fs::rename(kept, tree() / c.file);
      saysInOneLine(r, c.says);
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(config() / "odbc.ini"));
      EXPECT_FALSE(fs::exists(registerFile()));
    }
  }
  // Without the partners file, a set-up without the examples needs none.
  fs::remove(tree() / "examples/partners.sql");
  fresh();
  EXPECT_EQ(setup("LANG=C.UTF-8", false).status, 0);
  EXPECT_EQ(codes(), std::vector<std::string>{});
}

TEST_F(OdbcSetupScript, ARefusedStatementIsSaidAndWhatTheRegisterHoldsStays) {
  const std::string partners = readAll(tree() / "examples/partners.sql");
  struct Case {
    const char* name;
    std::string before;    // run in the register first ("" none)
    std::string examples;  // the examples file
    std::string says;
    std::vector<std::string> after;  // the codes the register holds then
    bool againFails;                 // a second run fails the same (else the register stands)
  } cases[] = {
      {"an example statement refused", "", partners + "INSERT INTO \"NO_SUCH\" (\"code\") VALUES ('000999');\n",
       "the example partners could not be loaded into data source \"zlk\": [", kExampleCodes, false},
      {"an example code twice", "", partners + partners.substr(0, partners.find('\n') + 1),
       "the example partners could not be loaded into data source \"zlk\": [", kExampleCodes, false},
      {"a PARTNER table of another shape",
       "CREATE TABLE \"PARTNER\" (\"code\" VARCHAR(6) PRIMARY KEY);\nINSERT INTO \"PARTNER\" VALUES ('000500');", partners,
       "the tables of data source \"zlk\" cannot be read as the program reads them: [", {"000500"}, true},
  };
  for (const Case& c : cases) {
    for (const char* locale : {"LANG=C.UTF-8", ""}) {
      SCOPED_TRACE(std::string(c.name) + " " + locale);
      fresh();
      writeAll(tree() / "examples/partners.sql", c.examples);
      if (!c.before.empty()) {
        // The register made by the set-up's first run without its tables.
        ASSERT_EQ(setup(locale, false).status, 0);
        ASSERT_EQ(query("DROP TABLE \"PARTNER\";\nDROP TABLE \"ANALIT\";\n" + c.before), std::vector<std::string>{});
      }
      const ShellResult r = setup(locale);
      saysInOneLine(r, c.says);
      EXPECT_EQ(codes(), c.after);
      // Again: the same line, or a register that has its tables kept as it is.
      const ShellResult again = setup(locale);
      if (c.againFails) {
        saysInOneLine(again, c.says);
      } else {
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out + again.err, "");
      }
      EXPECT_EQ(codes(), c.after);
    }
  }
  writeAll(tree() / "examples/partners.sql", partners);
}

TEST_F(OdbcSetupScript, ARegisterThatHasItsTablesKeepsWhatItHolds) {
  for (const char* locale : {"LANG=C.UTF-8", ""}) {
    SCOPED_TRACE(locale);
    fresh();
    // Set up without the examples, then the user's own partner.
    ASSERT_EQ(setup(locale, false).status, 0);
    query("INSERT INTO \"PARTNER\" (\"code\", \"SHORTNAME\") VALUES ('000777', 'mine');");
    ASSERT_EQ(codes(), std::vector<std::string>{"000777"});
    for (int run = 0; run < 2; ++run) {
      const ShellResult r = setup(locale);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
      EXPECT_EQ(codes(), std::vector<std::string>{"000777"});
    }
    // An index the register lacks is made; nothing else changes.
    query("DROP INDEX \"PARTNER_NAME\";");
    EXPECT_EQ(setup(locale).status, 0);
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE name = 'PARTNER_NAME';"),
              std::vector<std::string>{"PARTNER_NAME"});
    EXPECT_EQ(codes(), std::vector<std::string>{"000777"});
  }
}

// Two set-ups at once on a fresh home (the menu entry started twice at the first
// start) take turns: both end well, the examples loaded once, one data source.
TEST_F(OdbcSetupScript, TwoSetUpsAtOnceTakeTurns) {
  writeAll(dir.path() / "both.sh",
           "bash \"$1\" --examples >\"$2/a.out\" 2>&1 & a=$!\n"
           "bash \"$1\" --examples >\"$2/b.out\" 2>&1 & b=$!\n"
           "wait $a; x=$?; wait $b; y=$?\necho \"$x $y\"\n");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    fresh();
    const ShellResult r = run("bash '" + (dir.path() / "both.sh").string() + "' '" +
                                  (tree() / "scripts/odbc-setup.sh").string() + "' '" + dir.path().string() + "'",
                              "LANG=C.UTF-8");
    const std::string said = readAll(dir.path() / "a.out") + readAll(dir.path() / "b.out");
    EXPECT_EQ(r.out, "0 0\n") << said;
    EXPECT_EQ(codes(), kExampleCodes);
    std::size_t loaded = 0;
    for (std::size_t at = 0; (at = said.find(kLoaded, at)) != std::string::npos; at += kLoaded.size()) ++loaded;
    EXPECT_EQ(loaded, 1u) << said;
    const std::string ini = readAll(config() / "odbc.ini");
    EXPECT_EQ(ini.find("[zlk]"), ini.rfind("[zlk]")) << ini;
  }
}

}  // namespace
}  // namespace zelk::test
