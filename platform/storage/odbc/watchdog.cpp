/*
 * A single detached thread shuts down a socket once its deadline passes, so a call blocked on it
 * returns. A Deadline arms an entry when built and disarms it when destroyed, and passed() asks
 * whether the thread fired it. connectedSockets() and newSocket() find the one connected stream
 * socket that appeared between two snapshots of the process's descriptors, or give -1.
 */
#include "platform/storage/odbc/watchdog.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace zelk::storage::odbc {
namespace {

// One thread for the process, started at the first deadline and kept to its end.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* w = new Watchdog;  // never destroyed: its thread runs to the end
    return *w;
  }

  std::uint64_t arm(int socket, std::chrono::steady_clock::time_point at) {
    std::lock_guard g(m_);
    // Ids start at 1 and only grow, so an armed id is never 0.
    const std::uint64_t id = ++last_;
    armed_[id] = {socket, at, false};
    // Wakes run() so it waits again with this deadline, which may be earlier than the one it was
    // waiting for.
    cv_.notify_one();
    return id;
  }
  bool disarm(std::uint64_t id) {
    std::lock_guard g(m_);
    auto it = armed_.find(id);
    if (it == armed_.end()) return false;
    // Read before the entry is erased: the caller learns whether its socket was shut down.
    const bool fired = it->second.fired;
    armed_.erase(it);
    return fired;
  }
  bool fired(std::uint64_t id) {
    std::lock_guard g(m_);
    auto it = armed_.find(id);
    return it != armed_.end() && it->second.fired;
  }

 private:
  struct Entry {
    int socket;
    std::chrono::steady_clock::time_point at;
    bool fired;
  };
  Watchdog() { std::thread([this] { run(); }).detach(); }

  // The socket is shut down under the lock: its owner disarms (and may close it)
  // only after taking the lock, so it is still the statement's socket.
  void run() {
    std::unique_lock g(m_);
    for (;;) {
      auto next = std::chrono::steady_clock::time_point::max();
      const auto now = std::chrono::steady_clock::now();
      for (auto& [id, e] : armed_) {
        if (e.fired) continue;
        // A due entry is shut down once and stays, marked fired, until its owner disarms it.
        if (e.at <= now) {
          ::shutdown(e.socket, SHUT_RDWR);
          e.fired = true;
        } else if (e.at < next) {
          next = e.at;
        }
      }
      // With nothing pending it sleeps until arm() notifies; a spurious wakeup only rescans.
      if (next == std::chrono::steady_clock::time_point::max()) cv_.wait(g);
      else cv_.wait_until(g, next);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::uint64_t, Entry> armed_;
  std::uint64_t last_ = 0;
};

}  // namespace

std::set<int> connectedSockets() {
  std::set<int> out;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Skips names that are not whole numbers, such as "." and "..", and the descriptor of the
    // listing itself.
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(d)) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    int type = 0;
    socklen_t len = sizeof type;
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    // Only stream sockets with a peer count, so listening or unconnected sockets are left out.
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM &&
        ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0)
      out.insert(static_cast<int>(fd));
  }
  ::closedir(d);
  return out;
}

int newSocket(const std::set<int>& before, const std::set<int>& after) {
  int found = -1;
  for (int fd : after) {
    if (before.count(fd)) continue;
    if (found >= 0) return -1;  // another thread's too: not to be told apart
    found = fd;
  }
  return found;
}

Deadline::Deadline(int socket, std::chrono::milliseconds after) {
  // A negative socket or a wait of zero or less arms nothing, and passed() then stays false.
  if (socket >= 0 && after.count() > 0) id_ = Watchdog::instance().arm(socket, std::chrono::steady_clock::now() + after);
}

Deadline::~Deadline() {
  if (id_) Watchdog::instance().disarm(id_);
}

bool Deadline::passed() const { return id_ && Watchdog::instance().fired(id_); }

}  // namespace zelk::storage::odbc
