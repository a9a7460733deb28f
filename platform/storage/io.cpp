/*
 * Wraps POSIX descriptor calls so that callers get whole transfers. Reads and writes at an offset
 * loop over short results and EINTR. openRegular refuses anything but a regular file before the
 * open can block, and Fd closes what it owns on reset or destruction while keeping errno as it
 * was. The other helpers ask for write-back, sync a folder, fill an fcntl lock record and read a
 * file's size.
 */
#include "platform/storage/io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelk::storage {

int openRegular(const char* path, int flags, mode_t perms) {
  // O_NONBLOCK keeps the open itself from waiting, for instance on a FIFO with no writer; it is
  // cleared again once the file is known to be regular.
  int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, perms);
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  // The error found is put back in errno after close, which may change it.
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool readRegularFile(const char* path, std::string& out, std::size_t maxBytes) {
  out.clear();
  Fd fd(openRegular(path, O_RDONLY));
  if (!fd.valid()) return false;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    // Comparing against the room left cannot overflow. For example, with a limit of 20000, a
    // 4000-byte read after 16384 bytes exceeds the 3616 left and fails.
    if (n < 0 || static_cast<std::size_t>(n) > maxBytes - out.size()) {
      out.clear();
      return false;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

ssize_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off) {
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // At end of file the count read so far is returned, which may be short.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  iovec v{const_cast<void*>(buf), n};
  return writeAllAt(fd, &v, 1, off);
}

bool writeAllAt(int fd, iovec* v, std::size_t count, std::uint64_t off) {
  std::size_t i = 0;
  while (i < count && v[i].iov_len == 0) ++i;
  while (i < count) {
    // One call takes at most IOV_MAX buffers; the rest are written on later passes.
    const int n = static_cast<int>(std::min<std::size_t>(count - i, IOV_MAX));
    const ssize_t r = n == 1 ? ::pwrite(fd, v[i].iov_base, v[i].iov_len, static_cast<off_t>(off))
                             : ::pwritev(fd, v + i, n, static_cast<off_t>(off));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A call that wrote nothing while data remains makes no progress; it is reported as ENOSPC so
    // the loop cannot spin.
    if (r == 0) {
      errno = ENOSPC;
      return false;
    }
    off += static_cast<std::uint64_t>(r);
    // Steps past the bytes written. For example, with buffers of 10 and 20 bytes and 15 written,
    // the second buffer is left starting at its sixth byte with 15 bytes to go.
    for (auto done = static_cast<std::size_t>(r); done > 0 && i < count;) {
      if (done >= v[i].iov_len) {
        done -= v[i].iov_len;
        ++i;
      } else {
        v[i].iov_base = static_cast<char*>(v[i].iov_base) + done;
        v[i].iov_len -= done;
        done = 0;
      }
    }
    while (i < count && v[i].iov_len == 0) ++i;
  }
  return true;
}

void Fd::reset(int fd) {
  // Resetting to the descriptor already held keeps it open.
  if (fd_ >= 0 && fd_ != fd) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

void startWriteback(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

bool syncFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // For example, "data/prt.dat" syncs "data", "/prt.dat" syncs "/", and "prt.dat" syncs ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

struct flock lockOf(short type, off_t at, off_t len) {
  struct flock fl;
  // Zeroed so that fields not set below are zero.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = len;
  return fl;
}

std::uint64_t fileSize(int fd) {
  struct stat st;
  // A failed fstat gives 0, the same as an empty file.
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace zelk::storage
