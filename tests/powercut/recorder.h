#pragma once
// Records, in the process that starts it, every call that changes what a folder's
// files hold on the disk: pwrite, pwritev, write, ftruncate, fdatasync, fsync,
// rename, link and unlink (the calls are taken over by this program's own
// definitions of them, which pass each call on to the C library). Only files under
// the folder count. The log is read back with readLog.
#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test::powercut {

// One recorded call, in the order the calls were made.
struct Op {
  enum class Kind : char {
    Seen = 'N',      // a file first written: its identity and its name then
    Write = 'W',     // bytes at an offset
    Truncate = 'T',  // the file's new length
    Sync = 'S',      // fdatasync or fsync of a file
    SyncDir = 'D',   // fsync of a folder: its names on the disk
    Rename = 'R',
    Link = 'L',
    Unlink = 'U',
  };
  Kind kind{};
  std::uint64_t file = 0;  // the file's identity (device and inode), for Seen to Sync
  std::uint64_t offset = 0;
  std::string bytes;     // Write: the bytes; Truncate: none (offset is the length)
  std::string name, to;  // Seen, SyncDir, Unlink: name; Rename, Link: name to to
};

// Starts recording into the file log what is done to the files under folder (an
// absolute path), for the rest of the process's life.
void startRecording(const std::string& folder, const std::string& log);

// Makes the next fdatasync or fsync of the file named name under the folder fail
// with EIO, once, without syncing it (a disk that failed the write-back).
void failSyncOnce(const std::string& name);

// The calls recorded into log.
std::vector<Op> readLog(const std::string& log);

// A file's identity as the log names it.
std::uint64_t fileIdentity(std::uint64_t device, std::uint64_t inode);

}  // namespace zelk::test::powercut
