#pragma once
// Shell commands of the set-up tests: run with their output kept, in a bare
// environment as after a login, or as an ordinary user of the test's own.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace zelk::test {

struct ShellResult {
  int status = -1;
  std::string out, err;
};

// The exit status of a command run by sh; -1 when it did not exit.
inline int shellStatus(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A command run by sh with its output kept in files of scratch (a folder).
inline ShellResult shell(const std::string& command, const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "shell.out", err = scratch / "shell.err";
  ShellResult r;
  r.status = shellStatus("{ " + command + "\n} >'" + out.string() + "' 2>'" + err.string() + "'");
  r.out = readAll(out);
  r.err = readAll(err);
  return r;
}

// The lines of a text, without their ends.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) all.push_back(text.substr(at, nl - at));
  if (at < text.size()) all.push_back(text.substr(at));
  return all;
}

// A user of its own for a test, made by root: not root, its home (in its passwd entry,
// where unixODBC looks for ~/.odbc.ini and libpq for ~/.pgpass) in the test's folder.
// Removed with the test.
class OrdinaryUser {
 public:
  explicit OrdinaryUser(const std::filesystem::path& home) : home_(home) {
    name_ = "zelkt" + std::to_string(::getpid());
    // Another test making or removing a user may hold the passwd lock a moment.
    for (int attempt = 0; attempt < 100 && !made_; ++attempt) {
      int st = shellStatus("useradd -M -N -g users -s /bin/sh -d '" + home.string() + "' " + name_);
      made_ = st == 0;
      if (st != kPasswdBusy) break;
      ::usleep(100'000);
    }
    if (!made_) return;
    const passwd* pw = ::getpwnam(name_.c_str());
    made_ = pw && std::filesystem::create_directories(home_) && ::chown(home_.c_str(), pw->pw_uid, pw->pw_gid) == 0;
    if (pw) uid_ = pw->pw_uid;
  }
  ~OrdinaryUser() {
    if (!made_) return;
    for (int attempt = 0; attempt < 100 && shellStatus("userdel " + name_) == kPasswdBusy; ++attempt) ::usleep(100'000);
  }
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  bool made() const { return made_; }
  const std::filesystem::path& home() const { return home_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }

  // A shell command run as the user in a bare environment, as after a login; env
  // adds variables ("LANG=C.UTF-8").
  ShellResult run(const std::string& command, const std::string& env = "") const {
    return shell("runuser -u " + name_ + " -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME='" + home_.string() +
                     "' " + env + " sh -c '" + command + "'",
                 home_.parent_path());
  }
  // The codes of the partners in the user's data source "zlk".
  std::vector<std::string> partners() const {
    ShellResult r = run("echo \"SELECT \\\"code\\\" FROM \\\"PARTNER\\\" ORDER BY 1;\" | isql -b -d, zlk");
    std::vector<std::string> codes;
    for (const std::string& line : lines(r.out))
      if (line.size() == 6 && line.find_first_not_of("0123456789") == std::string::npos) codes.push_back(line);
    return codes;
  }

 private:
  static constexpr int kPasswdBusy = 10;  // useradd and userdel: the passwd file is locked
  std::filesystem::path home_;
  std::string name_;
  uid_t uid_ = 0;
  bool made_ = false;
};

}  // namespace zelk::test
