/*
 * Builds per-byte tables that map 1251 letters to their small and capital forms, starting from A-Z
 * and adding the pairs read from an environment file. parse reads the file line by line, skipping
 * blank and comment lines and naming every rejected line. loadCaseTables parses the first
 * candidate file it can read into a static slot and publishes the slot's address through an atomic
 * pointer, under a mutex. After that, caseTables and caseTablesPath read the tables without a
 * lock; until then, a static A-Z-only set answers.
 */
#include "platform/framework/casetables.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/text.h"
#include "platform/storage/io.h"
#include "platform/storage/paths.h"

namespace zelk::fw {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// A larger file is no table of letter pairs: it reads as no file.
constexpr std::size_t kMaxCaseTablesBytes = 1 << 20;

// The folder of the running program ("" unknown).
std::string programFolder() {
  char buf[4096];
  // readlink does not end the path with a NUL; n is its length, and one byte of buf is kept spare.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Where "qvt.env" is looked for: beside the program, then in the current folder.
std::vector<std::string> candidates() {
  std::vector<std::string> paths;
  if (std::string beside = programFolder(); !beside.empty())
    paths.push_back(storage::resolvePath(beside + "/" + kCaseTablesFile));
  std::string here = storage::resolvePath(kCaseTablesFile);
  std::error_code ec;
  auto full = std::filesystem::absolute(here, ec);
  // When the absolute path cannot be formed, the resolved relative path is looked for as it is.
  paths.push_back(ec ? here : full.string());
  return paths;
}

std::mutex loadLock;
std::atomic<const CaseTables*> installed{nullptr};
// The release store in loadCaseTables follows this write, so a reader that sees installed through
// an acquire load also sees the path.
std::string installedPath;  // written before installed is published

std::optional<CaseTables>& fileTables() {
  static std::optional<CaseTables> t;
  return t;
}

const CaseTables& latinOnly() {
  static const CaseTables t;
  return t;
}

}  // namespace

CaseTables::CaseTables() {
  // Every byte first maps to itself, so digits, signs and unlisted letters pass through lower and
  // upper unchanged.
  for (int i = 0; i < 256; ++i) low_[i] = up_[i] = static_cast<char>(i);
  for (char c = 'A'; c <= 'Z'; ++c) addPair(c, static_cast<char>(c - 'A' + 'a'));
}

void CaseTables::addPair(char capital, char small) {
  low_[static_cast<unsigned char>(capital)] = small;
  up_[static_cast<unsigned char>(small)] = capital;
}

std::string CaseTables::lower(std::string_view text) const {
  std::string r(text);
  for (char& c : r) c = lower(c);
  return r;
}

CaseTables CaseTables::parse(std::string_view content) {
  CaseTables t;
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  int lineNo = 0;
  while (!content.empty()) {
    auto nl = content.find('\n');
    std::string_view line = trimRight(content.substr(0, nl), "\r\n");
    // A last line with no newline takes the rest of the content, which ends the loop.
    content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
    ++lineNo;
    std::string letters;
    for (char c : cp::fromUtf8(line))
      if (!blank(c)) letters += c;
    if (letters.empty() || letters.front() == '#') continue;
    auto problem = [&](const char* why) {
      t.problems_.push_back("line " + std::to_string(lineNo) + ": " + why);
    };
    // A character 1251 lacks became '?', so converting back to UTF-8 no longer gives the line.
    if (cp::toUtf8(cp::fromUtf8(line)) != line) {
      problem("a character the code page lacks");
      continue;
    }
    // A setting line such as "CLAAMPM=AMPM" has twelve letters, so it passes this test; it is then
    // rejected by the pair test, because 'C' and 'L' are not a case pair.
    if (letters.size() % 2 != 0) {
      problem("a letter without its pair");
      continue;
    }
    bool pairs = true;
    for (std::size_t i = 0; i < letters.size() && pairs; i += 2)
      pairs = cp::isCasePair(letters[i], letters[i + 1]);
    if (!pairs) {
      problem("not a capital letter followed by its small letter");
      continue;
    }
    // Pairs are added only after the whole line passes. A later pair for the same letter
    // overwrites the earlier mapping.
    for (std::size_t i = 0; i < letters.size(); i += 2) {
      t.addPair(letters[i], letters[i + 1]);
      ++t.pairs_;
    }
  }
  return t;
}

bool loadCaseTables() {
  if (installed.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(loadLock);
  // Checked again under the lock, because another thread may have installed the tables between the
  // first check and the lock.
  if (installed.load(std::memory_order_relaxed)) return true;
  // A file that cannot be read whole (an I/O error, a folder, a FIFO, a device, one
  // too large to be a table) reads as no file.
  std::string content, path;
  for (const std::string& p : candidates()) {
    if (storage::readRegularFile(p.c_str(), content, kMaxCaseTablesBytes)) {
      path = p;
      break;
    }
  }
  // With no file, the A-Z tables stay in force, and a later call searches again.
  if (path.empty()) return false;
  fileTables() = CaseTables::parse(content);
  installedPath = path;
  // fileTables is assigned only before the first publish; every later call returns early, so the
  // published pointer stays valid.
  installed.store(&*fileTables(), std::memory_order_release);
  return true;
}

const CaseTables& caseTables() {
  const CaseTables* t = installed.load(std::memory_order_acquire);
  return t ? *t : latinOnly();
}

bool nameHasFragment(std::string_view name, std::string_view fragment, const CaseTables& tables) {
  fragment = trimRight(fragment);
  if (fragment.empty()) return true;
  name = trimRight(name);
  if (fragment.size() > name.size()) return false;
  // Only the name is lower-cased, so a fragment holding a capital that the tables lower never
  // matches.
  return tables.lower(name).find(fragment) != std::string::npos;
}

std::string caseTablesPath() { return installed.load(std::memory_order_acquire) ? installedPath : std::string(); }

}  // namespace zelk::fw
