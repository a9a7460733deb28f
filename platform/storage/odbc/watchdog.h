#pragma once
// A bound on a statement's wait for its server that the server cannot overlook: a
// server that takes the connection and then never answers (a frozen machine, a
// paused process) keeps psqlODBC waiting on its socket past every timeout the server
// itself enforces. Internal to the driver.
#include <chrono>
#include <cstdint>
#include <set>

namespace zelk::storage::odbc {

// The stream sockets with a peer the process holds now (their descriptors).
std::set<int> connectedSockets();
// The one socket in after that is not in before; -1 when there is none or more.
int newSocket(const std::set<int>& before, const std::set<int>& after);

// While a Deadline stands, its socket is shut down (both ways) once the time has
// passed, so that the statement waiting on it fails as a lost connection. A socket
// of -1 is not watched.
class Deadline {
 public:
  Deadline(int socket, std::chrono::milliseconds after);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  // The time passed and the socket was shut down.
  bool passed() const;

 private:
  std::uint64_t id_ = 0;
};

}  // namespace zelk::storage::odbc
