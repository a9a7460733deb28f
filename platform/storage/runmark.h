#pragma once
// The mark of a run that rewrites several files of a folder: a small file that stands
// from before the run changes anything to after its last write, so that a run cut
// short (the program killed, the power or the network lost) leaves it behind. While
// the run lives it holds a lock on the mark (the kernel drops it with the process),
// so that others tell a run under way from one cut short without waiting.
#include <string>
#include <string_view>

#include "platform/storage/file.h"
#include "platform/storage/io.h"

namespace zelk::storage {

class RunMark {
 public:
  RunMark() = default;
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;
  // A mark not cleared stays on disk: its run did not finish.
  ~RunMark() = default;

  // Sets the mark at path (a system name): the note written whole under a name of its
  // own, locked, synced and renamed into place, the folder synced. A mark left by an
  // earlier run is replaced. On failure nothing stands at path that was not there.
  ErrorState set(const std::string& path, std::string_view note);
  // Clears the mark: removed from its folder, the folder synced, then the lock let go.
  ErrorState clear();
  bool isSet() const { return fd_.valid(); }

 private:
  std::string path_;
  Fd fd_;  // the mark, locked while the run lives
};

enum class MarkState {
  None,      // no mark: the last run finished (or none ran)
  UnderWay,  // a live run holds it
  CutShort,  // a mark no run holds: its run did not finish
};

// What stands at path (a system name). A mark that cannot be looked at (a read error,
// a file system without locks) counts as cut short; e says why when given.
MarkState markAt(const std::string& path, ErrorState* e = nullptr);

}  // namespace zelk::storage
