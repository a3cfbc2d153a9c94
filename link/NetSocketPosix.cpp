/*
 * Runs TCP over non-blocking descriptors, with poll() doing the waiting, so that a wait can end at
 * the caller's deadline on NetNowUs's clock. ConnectOne has ConnectFd open and connect a
 * descriptor, then hands it to a PosixNetSocket, which owns it from there on. Send tries first and
 * polls only when the kernel has no room; Receive never waits and leaves that to WaitReadable.
 * CauseOf turns errno values into the texts a person reads.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "NetResolve.h"
#include "NetSocket.h"

namespace {

// Milliseconds for poll(), rounded up so that a wait never ends before its deadline.
int PollTimeout(uint64_t deadlineUs) {
  const uint64_t now = NetNowUs();
  if (deadlineUs <= now) return 0;
  // Without the 999, a rest of 1 to 999 µs would become 0 ms, which Send takes as the deadline
  // reached; 1500 µs left gives 2499 / 1000 = 2 ms.
  const uint64_t ms = (deadlineUs - now + 999) / 1000;
  return ms > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(ms);
}

std::string CauseOf(int error) {
  switch (error) {
    case ECONNREFUSED:
      return "connection refused";
    case ECONNRESET:
      return "the server reset the connection";
    case ENETUNREACH:
      return "network unreachable";
    case EHOSTUNREACH:
      return "host unreachable";
    case ETIMEDOUT:
      return "connection timed out";
    default:
      return std::strerror(error);
  }
}

class PosixNetSocket final : public NetSocket {
 public:
  explicit PosixNetSocket(int fd) : m_fd(fd) {}
  ~PosixNetSocket() override { close(m_fd); }

  bool Send(const uint8_t* data, size_t length, uint64_t deadlineUs, size_t& sent) override {
    sent = 0;
    while (sent < length) {
      // MSG_NOSIGNAL: a peer that went away fails the send instead of killing the process.
      const ssize_t r = send(m_fd, data + sent, length - sent, MSG_NOSIGNAL);
      if (r > 0) {
        sent += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        m_cause = errno == EPIPE ? "the server closed the connection" : CauseOf(errno);
        return false;
      }
      pollfd p{m_fd, POLLOUT, 0};
      const int timeout = PollTimeout(deadlineUs);
      if (timeout == 0) return true;
      // After room, a time-out or a signal the loop tries send again; once the deadline has
      // passed, a buffer that is still full ends it through the zero timeout above.
      if (poll(&p, 1, timeout) < 0 && errno != EINTR) return false;
    }
    return true;
  }

  Wait WaitReadable(uint64_t deadlineUs) override {
    for (;;) {
      pollfd p{m_fd, POLLIN, 0};
      // poll() takes -1 as no limit, so a deadline of the highest uint64_t value waits until
      // something happens.
      const int n = poll(&p, 1, deadlineUs == std::numeric_limits<uint64_t>::max() ? -1 : PollTimeout(deadlineUs));
      if (n > 0) return Wait::Readable;  // a hang-up or error shows in the next Receive
      if (n == 0) return Wait::TimedOut;
      if (errno != EINTR) return Wait::Failed;
    }
  }

  long Receive(uint8_t* data, size_t length) override {
    for (;;) {
      const ssize_t r = recv(m_fd, data, length, 0);
      if (r > 0) return static_cast<long>(r);
      if (r == 0) {
        m_cause = "the server closed the connection";
        return -1;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      m_cause = CauseOf(errno);
      return -1;
    }
  }

  const std::string& Cause() const override { return m_cause; }

 private:
  int m_fd;
  std::string m_cause;
};

// Connects one address, or sets `cause`: -1 on failure.
int ConnectFd(const NetAddress& address, uint64_t deadlineUs, uint32_t timeoutMs, std::string& cause) {
  const int fd = socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    cause = CauseOf(errno);
    return -1;
  }
  const auto* sa = reinterpret_cast<const sockaddr*>(address.sockaddr.data());
  // A non-blocking connect normally returns at once with EINPROGRESS; after EINTR the attempt also
  // goes on in the background, so both wait for writability below instead of calling connect
  // again.
  int error = connect(fd, sa, static_cast<socklen_t>(address.sockaddr.size())) == 0 ? 0 : errno;
  while (error == EINPROGRESS || error == EINTR) {
    pollfd p{fd, POLLOUT, 0};
    const int n = poll(&p, 1, PollTimeout(deadlineUs));
    if (n == 0) {
      cause = "no connection within " + SecondsText(timeoutMs);
      close(fd);
      return -1;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    socklen_t size = sizeof error;
    // Writable means only that the attempt has ended; SO_ERROR tells how. It overwrites error,
    // with 0 on success, which also ends the loop.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  }
  if (error != 0) {
    cause = CauseOf(error);
    close(fd);
    return -1;
  }
  // Commands and replies are a few bytes each; Nagle's delay would add a round trip to each.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

bool net_platform::Start(std::string&) { return true; }

std::unique_ptr<NetSocket> net_platform::ConnectOne(const NetAddress& address, uint64_t deadlineUs, uint32_t timeoutMs,
                                                    std::string& cause) {
  const int fd = ConnectFd(address, deadlineUs, timeoutMs, cause);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixNetSocket>(fd);
}
