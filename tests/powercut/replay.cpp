/*
 * Builds the file states a power cut could leave after a recorded action, starting from a snapshot
 * of the folder taken as the state the log begins from. The constructor gives each file its own
 * index, both the snapshot's files and those a Seen record brings in, and turns the log's records
 * into calls that refer to those indexes. states picks each cut point and marks which earlier
 * calls a later sync before the cut makes durable. It then builds the kept-call patterns, and
 * apply replays each pattern over copies of the starting names and contents.
 */
#include "powercut/replay.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "support/files.h"

namespace zelk::test::powercut {

Snapshot snapshot(const std::string& folder) {
  Snapshot s;
  // Only the folder's top level is listed, and only regular files; a file whose stat fails is left
  // out.
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    struct stat st;
    if (::stat(e.path().c_str(), &st) != 0) continue;
    s.files[e.path().filename().string()] = {fileIdentity(st.st_dev, st.st_ino), readAll(e.path())};
  }
  return s;
}

Replay::Replay(const Snapshot& base, const std::vector<Op>& ops) {
  // Maps each identity to the replay's index for it; snapshot files are numbered in name order.
  std::map<std::uint64_t, int> current;  // identity -> file
  std::set<std::uint64_t> firstSight;    // base files not yet met
  for (const auto& [name, f] : base.files) {
    const int n = static_cast<int>(contents_.size());
    contents_.push_back(f.second);
    names_[name] = n;
    current[f.first] = n;
    firstSight.insert(f.first);
  }
  for (const Op& op : ops) {
    Call c;
    c.kind = op.kind;
    c.offset = op.offset;
    c.name = op.name;
    c.to = op.to;
    switch (op.kind) {
      case Op::Kind::Seen:
        // A base file met for the first time is that file; any other is a new file,
        // created under its name.
        if (firstSight.erase(op.file) && current.count(op.file)) continue;
        current[op.file] = static_cast<int>(contents_.size());
        contents_.emplace_back();
        c.file = current[op.file];
        break;
      case Op::Kind::Write:
      case Op::Kind::Truncate:
      case Op::Kind::Sync:
        if (!current.count(op.file)) continue;  // met before the recording: not ours
        c.file = current[op.file];
        c.bytes = op.bytes;
        // syncs_ counts both file syncs and folder syncs.
        if (op.kind == Op::Kind::Sync) ++syncs_;
        break;
      case Op::Kind::SyncDir:
        ++syncs_;
        break;
      // Rename, Link and Unlink carry only their names.
      default:
        break;
    }
    calls_.push_back(std::move(c));
  }
}

// Calls that change names rather than bytes, which only a folder sync makes durable; Seen counts,
// since it gives a new file its name.
bool Replay::named(const Call& c) const {
  switch (c.kind) {
    case Op::Kind::Seen:
    case Op::Kind::Rename:
    case Op::Kind::Link:
    case Op::Kind::Unlink:
      return true;
    default:
      return false;
  }
}

std::map<std::string, std::string> Replay::apply(const std::vector<bool>& kept) const {
  // Copies, so every pattern starts from the snapshot; calls at or past kept.size() are never
  // applied, which is how a cut drops them.
  std::map<std::string, int> names = names_;
  std::vector<std::string> contents = contents_;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]) continue;
    const Call& c = calls_[i];
    switch (c.kind) {
      case Op::Kind::Seen:
        names[c.name] = c.file;
        break;
      case Op::Kind::Write: {
        std::string& s = contents[static_cast<std::size_t>(c.file)];
        // Writing past the end zero-fills: "ab" with "xy" at offset 4 becomes "ab\0\0xy".
        if (s.size() < c.offset + c.bytes.size()) s.resize(c.offset + c.bytes.size(), '\0');
        s.replace(c.offset, c.bytes.size(), c.bytes);
        break;
      }
      case Op::Kind::Truncate:
        contents[static_cast<std::size_t>(c.file)].resize(c.offset, '\0');
        break;
      case Op::Kind::Rename:
        // A name that is not there, for example because its Seen was not kept, makes the rename a
        // no-op; an existing target is replaced.
        if (names.count(c.name)) {
          names[c.to] = names[c.name];
          names.erase(c.name);
        }
        break;
      case Op::Kind::Link:
        if (names.count(c.name)) names[c.to] = names[c.name];
        break;
      case Op::Kind::Unlink:
        names.erase(c.name);
        break;
      default:
        break;
    }
  }
  std::map<std::string, std::string> files;
  // A file left with no name drops out of the result.
  for (const auto& [name, n] : names) files[name] = contents[static_cast<std::size_t>(n)];
  return files;
}

std::vector<CutState> Replay::states() const {
  std::vector<CutState> out;
  std::set<std::size_t> seen;
  std::size_t lastSync = 0;
  // One past the last sync, or 0 when there is none, so that every cut then counts as after the
  // last sync.
  for (std::size_t i = 0; i < calls_.size(); ++i)
    if (calls_[i].kind == Op::Kind::Sync || calls_[i].kind == Op::Kind::SyncDir) lastSync = i + 1;
  for (std::size_t cut = 0; cut <= calls_.size(); ++cut) {
    const bool atSync = cut < calls_.size() && (calls_[cut].kind == Op::Kind::Sync || calls_[cut].kind == Op::Kind::SyncDir);
    // Cuts fall just before each sync and at the end: for calls W S W the cuts are 1 and 3.
    if (!atSync && cut != calls_.size()) continue;
    // Durable: a call a later sync before the cut covers (its file's, or the
    // folder's for a name).
    std::vector<bool> durable(cut, false);
    std::set<int> syncedFiles;
    bool folderSynced = false;
    // Walking backwards collects the syncs that come after each call: for W S W (one file) at cut
    // 3, the last W is not durable and the first one is.
    for (std::size_t i = cut; i-- > 0;) {
      const Call& c = calls_[i];
      if (c.kind == Op::Kind::Sync) syncedFiles.insert(c.file);
      else if (c.kind == Op::Kind::SyncDir) folderSynced = true;
      else durable[i] = named(c) ? folderSynced : syncedFiles.count(c.file) > 0;
    }
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < cut; ++i)
      if (!durable[i] && calls_[i].kind != Op::Kind::Sync && calls_[i].kind != Op::Kind::SyncDir) pending.push_back(i);
    std::vector<std::pair<std::vector<bool>, std::string>> picks;
    picks.push_back({durable, "the synced calls"});
    for (std::size_t p : pending) {
      std::vector<bool> one = durable, allBut(cut, false);
      one[p] = true;
      // allBut keeps the durable calls and every pending call except p.
      for (std::size_t i = 0; i < cut; ++i) allBut[i] = durable[i] || (i != p && std::count(pending.begin(), pending.end(), i));
      picks.push_back({one, "the synced calls and call " + std::to_string(p) + " alone"});
      picks.push_back({allBut, "the synced calls and every later call but " + std::to_string(p)});
    }
    for (auto& [kept, what] : picks) {
      CutState s;
      s.files = apply(kept);
      std::string all;
      for (const auto& [name, bytes] : s.files) all += name + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
      // Fingerprints hold each name, size and bytes, split by null characters; a state whose hash
      // was already seen at this or an earlier cut is skipped.
      if (!seen.insert(std::hash<std::string>{}(all)).second) continue;
      s.cut = cut;
      // With the last sync at call 1 (lastSync 2), cut 3 is after it and cut 1 is not.
      s.afterLast = cut >= lastSync;
      s.what = "cut before call " + std::to_string(cut) + ": " + what;
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace zelk::test::powercut
