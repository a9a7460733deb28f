// The installed program: cmake --install into a temporary prefix, then the installed
// launcher started with a fresh home, as from the menu (QT_QPA_PLATFORM=offscreen):
// the program and its case tables in lib/zelk/, the set-up, the schema and the
// examples in share/zelk/, a desktop entry that validates and an icon; the first start
// gives the example firms and the example partners.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/shell.h"
#include "support/tempdir.h"

namespace zelk::test {
namespace {

namespace fs = std::filesystem;

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const ShellResult r =
        shell("'" ZELK_CMAKE "' --install '" ZELK_BUILD_DIR "' --prefix '" + prefix().string() + "'", dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  fs::path prefix() const { return dir.path() / "prefix"; }
  fs::path home() const { return dir.path() / "home"; }
  fs::path folder() const { return home() / ".local/share/zelk"; }
  // A command in a bare environment with a fresh home (its ODBC configuration there);
  // the sanitizer build's options kept for the program and zelk-script.
  std::string env(const std::string& locale) const {
    return "env -i PATH=\"$PATH\" ASAN_OPTIONS=\"${ASAN_OPTIONS:-}\" HOME='" + home().string() + "' ODBCSYSINI='" +
           home().string() + "' ODBCINI='" + (home() / ".odbc.ini").string() + "' TMPDIR='" + dir.path().string() +
           "' " + locale + " ";
  }

  TempDir dir;
};

TEST_F(Installed, EveryFileIsInItsPlace) {
  for (const char* f : {"bin/zelk", "lib/zelk/zelk", "share/zelk/start.sh", "share/zelk/odbc-setup.sh"})
    EXPECT_EQ(::access((prefix() / f).c_str(), X_OK), 0) << f;
  EXPECT_EQ(readAll(prefix() / "lib/zelk/qvt.env"), readAll(fs::path(ZELK_SOURCE_DIR) / "app/qvt.env"));
  EXPECT_FALSE(fs::exists(prefix() / "bin/qvt.env"));
  EXPECT_EQ(readAll(prefix() / "share/zelk/zlk-schema.sql"),
            readAll(fs::path(ZELK_SOURCE_DIR) / "platform/storage/odbc/zlk-schema.sql"));
  for (const char* f : {"F_NAME.DAT", "F_NAME.K01", "partners.sql", "loko/dbi.dbf", "loko/vypiska.txt",
                        "rfk/subs_clt.dbf", "bss/pln.dat"})
    EXPECT_EQ(readAll(prefix() / "share/zelk/examples" / f), readAll(fs::path(ZELK_SOURCE_DIR) / "examples" / f)) << f;

  const fs::path entry = prefix() / "share/applications/zelk.desktop";
  const std::string text = readAll(entry);
  EXPECT_NE(text.find("\nExec=\"" + (prefix() / "bin/zelk").string() + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=zelk\n"), std::string::npos) << text;
  ASSERT_EQ(shellStatus("command -v desktop-file-validate >/dev/null"), 0)
      << "desktop-file-validate is missing (Debian package desktop-file-utils): run scripts/deps.sh test";
  const ShellResult valid = shell("desktop-file-validate '" + entry.string() + "'", dir.path());
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  EXPECT_EQ(valid.out + valid.err, "");
  const std::string icon = readAll(prefix() / "share/icons/hicolor/scalable/apps/zelk.svg");
  EXPECT_NE(icon.find("<svg"), std::string::npos);
}

TEST_F(Installed, TheLauncherSetsUpAFreshHomeWithTheExamples) {
  for (const char* locale : {"LANG=C.UTF-8", ""}) {
    SCOPED_TRACE(locale);
    fs::remove_all(home());
    fs::create_directories(home());
    const ShellResult r = shell(env(locale) + "'" + (prefix() / "bin/zelk").string() + "' --where", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, folder().string() + "\n");
    EXPECT_NE(r.err.find("odbc-setup: 12 example partners loaded into data source \"zlk\""), std::string::npos) << r.err;

    // What the program finds there: the three example firms and the twelve partners.
    writeAll(dir.path() / "read.zs", "cd " + folder().string() + "\ndump F_NAME key 1\ndump PARTNER\n");
    const ShellResult seen =
        shell(env(locale) + "'" ZELK_BUILD_DIR "/zelk-script' '" + (dir.path() / "read.zs").string() + "'", dir.path());
    ASSERT_EQ(seen.status, 0) << seen.err;
    std::vector<std::string> firms, partners;
    for (const std::string& line : lines(seen.out)) {
      if (line.rfind("{\"FNM:KOD\":", 0) == 0) firms.push_back(line.substr(0, line.find(',')));
      if (line.find("\"PAR:FLD_CODE\"") != std::string::npos) partners.push_back(line);
    }
    EXPECT_EQ(firms, (std::vector<std::string>{"{\"FNM:KOD\":1", "{\"FNM:KOD\":2", "{\"FNM:KOD\":3"})) << seen.out;
    EXPECT_EQ(partners.size(), 12u) << seen.out;
  }
}

// The menu entry of a program installed under a folder with blanks, quotes and a
// dollar sign still names the launcher: a desktop (GLib's gio) starts it. Here the
// user's folder cannot be made, so the launcher says so at once and ends.
TEST_F(Installed, TheMenuEntryStartsTheLauncherUnderAnyFolderName) {
  const fs::path odd = dir.path() / "an \"odd\" $prefix`";
  const ShellResult installed =
      shell("'" ZELK_CMAKE "' --install '" ZELK_BUILD_DIR "' --prefix '" + odd.string() + "'", dir.path());
  ASSERT_EQ(installed.status, 0) << installed.err;
  const std::string entry = (odd / "share/applications/zelk.desktop").string();
  const ShellResult valid = shell("desktop-file-validate '" + entry + "'", dir.path());
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  EXPECT_EQ(valid.out + valid.err, "");
  ASSERT_EQ(shellStatus("command -v gio >/dev/null"), 0)
      << "gio is missing (Debian package libglib2.0-bin): run scripts/deps.sh test";
  fs::create_directories(home());
  writeAll(home() / "data", "");
  // gio returns before the launcher ends; the pipe waits for it.
  const ShellResult r = shell(env("LANG=C.UTF-8 XDG_DATA_HOME='" + (home() / "data").string() + "'") + "gio launch '" +
                                  entry + "' 2>&1 | cat",
                              dir.path());
  EXPECT_NE(r.out.find("zelk: the folder " + (home() / "data/zelk").string() + " cannot be made"), std::string::npos)
      << r.out << r.err;
}

TEST_F(Installed, TheInstalledProgramStartsFromTheLauncher) {
  fs::create_directories(home());
  const fs::path pidFile = dir.path() / "pid";
  ASSERT_EQ(shellStatus(env("LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen") + "'" + (prefix() / "bin/zelk").string() +
                        "' >'" + (dir.path() / "out").string() + "' 2>&1 & echo $! >'" + pidFile.string() + "'"),
            0);
  const pid_t pid = std::stoi(readAll(pidFile));
  // The launcher sets up, then becomes the installed program in the user's folder.
  const fs::path program = fs::canonical(prefix() / "lib/zelk/zelk");
  std::error_code ec;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != program &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec), program) << readAll(dir.path() / "out");
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec), folder());
  // Still running a moment later: it found its libraries and its files.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(::kill(pid, 0), 0) << readAll(dir.path() / "out");
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(Installed, TheLauncherSaysWhatIsMissing) {
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {
      {"share/zelk/zlk-schema.sql", "odbc-setup: the schema script "},
      {"share/zelk/examples/partners.sql", "odbc-setup: the example partners "},
      {"share/zelk/examples/F_NAME.DAT", "zelk: the example firms "},
      {"share/zelk/layout.sh", "zelk: "},
      {"lib/zelk/zelk", "zelk: the program "},
  };
  for (const Case& c : cases) {
    for (const char* locale : {"LANG=C.UTF-8", ""}) {
      SCOPED_TRACE(std::string(c.file) + " " + locale);
      fs::remove_all(home());
      fs::create_directories(home());
      fs::rename(prefix() / c.file, dir.path() / "kept");
      const ShellResult r = shell(env(locale + std::string(" QT_QPA_PLATFORM=offscreen")) + "'" +
                                      (prefix() / "bin/zelk").string() + "'",
                                  dir.path());
      fs::rename(dir.path() / "kept", prefix() / c.file);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// Started from the menu (its error output read by no one, a display there), a failure
// is also shown in a box by the desktop's tool: here a zenity of the test's own that
// keeps what it was given.
TEST_F(Installed, FromTheMenuAFailureIsShownInABox) {
  const fs::path bin = dir.path() / "bin", told = dir.path() / "told";
  fs::create_directories(bin);
  writeAll(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" + told.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  fs::create_directories(home());
  fs::rename(prefix() / "share/zelk/zlk-schema.sql", dir.path() / "kept");
  const std::string launcher = "'" + (prefix() / "bin/zelk").string() + "'";
  const std::string env = "env -i PATH='" + bin.string() + "':\"$PATH\" DISPLAY=:99 HOME='" + home().string() +
                          "' ODBCSYSINI='" + home().string() + "' ODBCINI='" + (home() / ".odbc.ini").string() + "' ";
  const ShellResult r = shell(env + launcher + " </dev/null", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readAll(told), "--error\n--title=ZELK\n--no-markup\n--text=odbc-setup: the schema script " +
                               (prefix() / "share/zelk/zlk-schema.sql").string() +
                               " is missing\nzelk: the partner register (data source \"zlk\") could not be set up; "
                               "the program is not started\n");
  // On a terminal the lines are read there: no box (script(1) gives the launcher one).
  fs::remove(told);
  const ShellResult onTerminal = shell("script -q -e -c \"" + env + launcher + "\" /dev/null", dir.path());
  EXPECT_EQ(onTerminal.status, 1);
  EXPECT_NE(onTerminal.out.find("zelk: the partner register"), std::string::npos) << onTerminal.out;
  EXPECT_FALSE(fs::exists(told));
  fs::rename(dir.path() / "kept", prefix() / "share/zelk/zlk-schema.sql");
}

TEST_F(Installed, UnderTheUsersLocalTheLauncherRefusesToShareItsFolder) {
  const fs::path local = home() / ".local";
  const ShellResult installed = shell("'" ZELK_CMAKE "' --install '" ZELK_BUILD_DIR "' --prefix '" + local.string() + "'",
                                      dir.path());
  ASSERT_EQ(installed.status, 0) << installed.err;
  const std::string start = readAll(local / "share/zelk/start.sh");
  const ShellResult r = shell(env("LANG=C.UTF-8") + "'" + (local / "bin/zelk").string() + "' --where", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zelk: the user's folder " + folder().string() +
                       " is the program's own installed folder: install it under another prefix than " +
                       local.string() + "\n");
  EXPECT_EQ(readAll(local / "share/zelk/start.sh"), start);
  EXPECT_FALSE(fs::exists(local / "share/zelk/F_NAME.DAT"));
}

}  // namespace
}  // namespace zelk::test
