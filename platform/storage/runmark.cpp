#include "platform/storage/runmark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/storage/io.h"
#include "platform/storage/sharelock.h"

namespace zelk::storage {
namespace {

ErrorState failed(int err) { return fromErrno(err, kFileSystemError); }

}  // namespace

ErrorState RunMark::set(const std::string& path, std::string_view note) {
  clear();
  // Written whole under a name of its own first: the mark appears at once, whole and
  // already held, or not at all.
  const std::string part = path + ".new";
  Fd fd(openRegular(part.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
  if (!fd.valid()) return failed(errno);
  struct flock fl = lockOf(F_WRLCK, 0, 0);  // the whole file
  int err = 0;
  if (::fcntl(fd.get(), F_OFD_SETLK, &fl) != 0) err = errno;
  else if (!writeAt(fd.get(), note.data(), note.size(), 0) || ::fdatasync(fd.get()) != 0) err = errno;
  else if (::rename(part.c_str(), path.c_str()) != 0) err = errno;
  else if (!syncFolder(path)) err = errno;
  if (err) {
    ::unlink(part.c_str());
    return failed(err);
  }
  path_ = path;
  fd_ = std::move(fd);
  return {};
}

ErrorState RunMark::clear() {
  if (!fd_.valid()) return {};
  // Removed before the lock goes: one who finds the mark meanwhile finds it held.
  int err = 0;
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) err = errno;
  else if (!syncFolder(path_)) err = errno;
  if (err) return failed(err);
  fd_.reset();
  path_.clear();
  return {};
}

MarkState markAt(const std::string& path, ErrorState* e) {
  Fd fd(openRegular(path.c_str(), O_RDONLY));
  if (!fd.valid()) {
    if (errno == ENOENT) return MarkState::None;
    if (e) *e = fromOpenErrno(errno, kFileSystemError);
    return MarkState::CutShort;
  }
  struct flock fl = lockOf(F_RDLCK, 0, 0);
  if (::fcntl(fd.get(), F_OFD_GETLK, &fl) != 0) {
    if (e) *e = failed(errno);
    return MarkState::CutShort;
  }
  return fl.l_type == F_UNLCK ? MarkState::CutShort : MarkState::UnderWay;
}

}  // namespace zelk::storage
