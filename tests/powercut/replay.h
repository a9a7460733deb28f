#pragma once
// The files of a folder as a power cut could leave them after a recorded action: the
// writes made durable by a later sync (fdatasync or fsync of the file; of the folder
// for its names) stay, any of the others may be kept or lost, in any order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "powercut/recorder.h"

namespace zelk::test::powercut {

// A folder's files by name: their identity and their bytes.
struct Snapshot {
  std::map<std::string, std::pair<std::uint64_t, std::string>> files;
};
Snapshot snapshot(const std::string& folder);

// One state a power cut can leave: the files by name, and where the cut fell.
struct CutState {
  std::map<std::string, std::string> files;
  std::size_t cut = 0;      // the calls before it were made
  bool afterLast = false;  // the cut falls after the action's last sync
  std::string what;        // which unsynced calls were kept, for a failure's text
};

class Replay {
 public:
  Replay(const Snapshot& base, const std::vector<Op>& ops);

  // Every state at every cut: before each sync and at the end; at each, the synced
  // calls with each later call alone, and with all later calls but one (states that
  // leave the same files are given once).
  std::vector<CutState> states() const;
  std::size_t syncs() const { return syncs_; }

 private:
  struct Call {
    Op::Kind kind{};
    int file = -1;  // the file as the replay numbers them (a name's new file is a new one)
    std::uint64_t offset = 0;
    std::string bytes, name, to;
  };
  bool named(const Call& c) const;
  std::map<std::string, std::string> apply(const std::vector<bool>& kept) const;

  std::map<std::string, int> names_;  // at the start
  std::vector<std::string> contents_;
  std::vector<Call> calls_;
  std::size_t syncs_ = 0;
};

}  // namespace zelk::test::powercut
