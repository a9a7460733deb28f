// The recorder: this program's own pwrite, pwritev, write, ftruncate, fdatasync,
// fsync, rename, link and unlink, which log what they do to the files under the
// recorded folder and pass every call on to the next definition (the C library's,
// or the sanitizer's in front of it).
#include "powercut/recorder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace zelk::test::powercut {
namespace {

// Set with release only after root and logFd are stored, so a thread that reads true through
// acquire also sees both; it stays false when the log cannot be opened.
std::atomic<bool> recording{false};
// The slash keeps a sibling folder out: with root "/t/f/", "/t/fx/a" does not match as a prefix.
std::string root;  // with a trailing slash
// Cleared by the one sync it fails.
std::string failing;  // the name whose next sync fails
int logFd = -1;

// Built on first use; recursive, so a wrapper reached again on the same thread while holding it
// does not block on itself.
std::recursive_mutex& lock() {
  static std::recursive_mutex m;
  return m;
}

// Whether each file met so far lies under the folder.
std::unordered_map<std::uint64_t, bool>& known() {
  // Keeps files outside the folder too (as false), so each file's name is looked up and its Seen
  // logged once.
  static std::unordered_map<std::uint64_t, bool> k;
  return k;
}

template <class F>
F next(const char* name) {
  // RTLD_NEXT gives the definition that follows this program's own in lookup order, so calls reach
  // the real function and not these wrappers.
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void put(const void* p, std::size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    // A raw system call, not write, so logging never goes through this program's write wrapper;
    // partial writes are continued and an error or zero return drops the rest silently.
    const long r = ::syscall(SYS_write, logFd, c, n);
    if (r <= 0) return;
    c += r;
    n -= static_cast<std::size_t>(r);
  }
}
// Eight bytes in host order, read back the same way by readLog.
void putNumber(std::uint64_t v) { put(&v, sizeof v); }
// A length prefix, then the bytes.
void putText(const std::string& s) {
  putNumber(s.size());
  put(s.data(), s.size());
}
// One byte, since Kind has char as its underlying type.
void putOp(Op::Kind k) { put(&k, 1); }

// The name below the folder, "" when path is not below it.
std::string below(const std::string& path) {
  std::string abs = path;
  // A relative path is taken from the current directory; the result is compared as text, with no
  // resolving of ".", ".." or links.
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return {};
    abs = std::string(cwd) + "/" + abs;
  }
  // With root "/t/f/": "/t/f/a.dat" gives "a.dat"; "/t/f" fails the prefix test and "/t/f/" gives
  // "", so neither counts as below.
  if (abs.compare(0, root.size(), root) != 0) return {};
  return abs.substr(root.size());
}

std::string fdPath(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink does not end the text with a null, so its length n builds the string; a failure gives
  // "".
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The identity of the file behind fd when it is a file under the folder (logging
// its first sight), else 0; dir tells a folder.
std::uint64_t tracked(int fd, bool* dir = nullptr) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) {
    if (dir) *dir = true;
    return 0;
  }
  if (!S_ISREG(st.st_mode)) return 0;
  const std::uint64_t id = fileIdentity(st.st_dev, st.st_ino);
  // The entry is added as false before the name is looked up, so a file whose name lies outside is
  // cached as outside.
  auto [it, added] = known().emplace(id, false);
  if (added) {
    // The name logged is the one the descriptor has at first sight; later renames come through
    // their own records.
    const std::string name = below(fdPath(fd));
    it->second = !name.empty();
    if (it->second) {
      putOp(Op::Kind::Seen);
      putNumber(id);
      putText(name);
    }
  }
  return it->second ? id : 0;
}

// A name about to be replaced or removed: its file, when it has no other name, is met
// anew when next written (a new file may take its inode).
void forget(const char* path) {
  struct stat st;
  // stat follows the name, and a link count of one means this is the file's last name, so its
  // inode can be reused; erasing the entry makes the next write log a fresh Seen under the new
  // name.
  if (::stat(path, &st) == 0 && st.st_nlink <= 1) known().erase(fileIdentity(st.st_dev, st.st_ino));
}

void logWrite(std::uint64_t id, std::uint64_t off, const std::string& bytes) {
  // Layout: kind byte, identity, offset, then the length-prefixed bytes.
  putOp(Op::Kind::Write);
  putNumber(id);
  putNumber(off);
  putText(bytes);
}

bool on() { return recording.load(std::memory_order_acquire); }

// Whether this sync of fd is the one to fail.
bool failsNow(int fd) {
  // Compares the descriptor's current name under the folder; clearing it makes the failure happen
  // once.
  if (failing.empty() || below(fdPath(fd)) != failing) return false;
  failing.clear();
  // The caller returns -1 without calling the real sync, so nothing is flushed and no Sync is
  // logged.
  errno = EIO;
  return true;
}

}  // namespace

// Example: device 2, inode 5 give (2 << 40) ^ 5 = 2199023255557.
std::uint64_t fileIdentity(std::uint64_t device, std::uint64_t inode) { return (device << 40) ^ inode; }

void startRecording(const std::string& folder, const std::string& log) {
  root = folder + "/";
  // O_TRUNC starts the log empty; O_CLOEXEC keeps the descriptor from children that exec.
  logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  recording.store(logFd >= 0, std::memory_order_release);
}

void failSyncOnce(const std::string& name) {
  // Taken because the sync wrappers read and clear failing under the same lock.
  std::lock_guard<std::recursive_mutex> g(lock());
  failing = name;
}

std::vector<Op> readLog(const std::string& log) {
  std::ifstream in(log, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Op> ops;
  std::size_t at = 0;
  auto number = [&] {
    std::uint64_t v = 0;
    // With fewer than eight bytes left the value is 0, but at still advances, so the loop ends.
    if (at + sizeof v <= all.size()) std::memcpy(&v, all.data() + at, sizeof v);
    at += sizeof v;
    return v;
  };
  auto text = [&] {
    const std::uint64_t n = number();
    // A length running past the end gives "", and at moves past the end.
    std::string s = at + n <= all.size() ? all.substr(at, n) : std::string();
    at += n;
    return s;
  };
  while (at < all.size()) {
    Op op;
    // Each record starts with its kind byte; a byte that matches no case leaves the Op with only
    // its kind.
    op.kind = static_cast<Op::Kind>(all[at++]);
    switch (op.kind) {
      case Op::Kind::Seen: op.file = number(); op.name = text(); break;
      case Op::Kind::Write: op.file = number(); op.offset = number(); op.bytes = text(); break;
      case Op::Kind::Truncate: op.file = number(); op.offset = number(); break;
      case Op::Kind::Sync: op.file = number(); break;
      case Op::Kind::SyncDir: case Op::Kind::Unlink: op.name = text(); break;
      case Op::Kind::Rename: case Op::Kind::Link: op.name = text(); op.to = text(); break;
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

}  // namespace zelk::test::powercut

using namespace zelk::test::powercut;

extern "C" {

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  // Looked up once, on the first call.
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (!on()) return real(fd, buf, n, off);
  // Held across the real call and the logging, so records from several threads come out in the
  // order the calls took effect.
  std::lock_guard<std::recursive_mutex> g(lock());
  const ssize_t r = real(fd, buf, n, off);
  // Only the bytes actually written (r) are logged; tracked logs the file's Seen before its Write.
  if (r > 0)
    if (const std::uint64_t id = tracked(fd))
      logWrite(id, static_cast<std::uint64_t>(off), std::string(static_cast<const char*>(buf), static_cast<std::size_t>(r)));
  return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { return pwrite(fd, buf, n, off); }

ssize_t pwritev(int fd, const struct iovec* v, int count, off_t off) {
  static const auto real = next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  if (!on()) return real(fd, v, count, off);
  std::lock_guard<std::recursive_mutex> g(lock());
  const ssize_t r = real(fd, v, count, off);
  if (r > 0)
    if (const std::uint64_t id = tracked(fd)) {
      std::string bytes;
      // Gathers exactly r bytes across the vectors, cutting the last one short: with lengths 4 and
      // 6 and r = 7, all 4, then 3.
      for (int i = 0; i < count && bytes.size() < static_cast<std::size_t>(r); ++i)
        bytes.append(static_cast<const char*>(v[i].iov_base),
                     std::min(v[i].iov_len, static_cast<std::size_t>(r) - bytes.size()));
      logWrite(id, static_cast<std::uint64_t>(off), bytes);
    }
  return r;
}

ssize_t pwritev64(int fd, const struct iovec* v, int count, off_t off) { return pwritev(fd, v, count, off); }

ssize_t write(int fd, const void* buf, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  // Writes to the log itself are never recorded.
  if (!on() || fd == logFd) return real(fd, buf, n);
  std::lock_guard<std::recursive_mutex> g(lock());
  const std::uint64_t id = tracked(fd);
  // The offset is read before the write, which moves it; lseek fails (-1) on pipes and sockets,
  // and such writes are not logged.
  const off_t off = id ? ::lseek(fd, 0, SEEK_CUR) : 0;
  const ssize_t r = real(fd, buf, n);
  if (r > 0 && id && off >= 0)
    logWrite(id, static_cast<std::uint64_t>(off), std::string(static_cast<const char*>(buf), static_cast<std::size_t>(r)));
  return r;
}

int ftruncate(int fd, off_t length) {
  static const auto real = next<int (*)(int, off_t)>("ftruncate");
  if (!on()) return real(fd, length);
  std::lock_guard<std::recursive_mutex> g(lock());
  const int r = real(fd, length);
  if (r == 0)
    if (const std::uint64_t id = tracked(fd)) {
      putOp(Op::Kind::Truncate);
      putNumber(id);
      // The new length travels in the offset field.
      putNumber(static_cast<std::uint64_t>(length));
    }
  return r;
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

static int synced(int fd, int r) {
  // Only a sync that succeeded is logged.
  if (r != 0) return r;
  bool dir = false;
  if (const std::uint64_t id = tracked(fd, &dir)) {
    putOp(Op::Kind::Sync);
    putNumber(id);
  } else if (dir) {
    std::string path = fdPath(fd) + "/";
    // Only a sync of the recorded folder itself logs a SyncDir, with the root path as its text;
    // other folders and untracked files log nothing.
    if (path == root) {
      putOp(Op::Kind::SyncDir);
      putText(path);
    }
  }
  return r;
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  if (!on()) return real(fd);
  std::lock_guard<std::recursive_mutex> g(lock());
  if (failsNow(fd)) return -1;
  return synced(fd, real(fd));
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (!on()) return real(fd);
  std::lock_guard<std::recursive_mutex> g(lock());
  if (failsNow(fd)) return -1;
  return synced(fd, real(fd));
}

static int named(Op::Kind kind, const char* from, const char* to, int (*real)(const char*, const char*)) {
  // A side outside the folder is logged as "": renaming "/tmp/x" to root + "a" logs "" and "a".
  const std::string a = below(from), b = below(to);
  // Done before the real call, while the name still leads to the file about to be replaced; for
  // link the target usually does not exist and stat just fails.
  if (!b.empty()) forget(to);
  const int r = real(from, to);
  if (r == 0 && (!a.empty() || !b.empty())) {
    putOp(kind);
    putText(a);
    putText(b);
  }
  return r;
}

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (!on()) return real(from, to);
  std::lock_guard<std::recursive_mutex> g(lock());
  return named(Op::Kind::Rename, from, to, real);
}

int link(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("link");
  if (!on()) return real(from, to);
  std::lock_guard<std::recursive_mutex> g(lock());
  return named(Op::Kind::Link, from, to, real);
}

int unlink(const char* path) {
  static const auto real = next<int (*)(const char*)>("unlink");
  if (!on()) return real(path);
  std::lock_guard<std::recursive_mutex> g(lock());
  const std::string name = below(path);
  // Must come before the real unlink, while stat can still reach the file through this name.
  if (!name.empty()) forget(path);
  const int r = real(path);
  if (r == 0 && !name.empty()) {
    putOp(Op::Kind::Unlink);
    putText(name);
  }
  return r;
}

}  // extern "C"
