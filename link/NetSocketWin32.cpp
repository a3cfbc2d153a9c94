/*
 * Runs TCP over non-blocking Winsock sockets, with select() doing the waiting up to a deadline on
 * NetNowUs's clock. Start has to succeed before ConnectOne is called, since socket calls fail
 * until WSAStartup has run. ConnectOne gets a connected socket from ConnectSocket and gives it to
 * a WinsockNetSocket, which closes it when destroyed. Error codes come from WSAGetLastError, not
 * errno, and CauseOf turns them into text.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "NetResolve.h"
#include "NetSocket.h"

namespace {

// A select() time-out that never ends before `deadlineUs`; null waits without limit.
timeval* SelectTimeout(uint64_t deadlineUs, timeval& tv) {
  if (deadlineUs == UINT64_MAX) return nullptr;
  const uint64_t now = NetNowUs();
  // A deadline already passed gives 0, so select() only looks and returns; 2500000 µs left splits
  // into 2 s and 500000 µs.
  const uint64_t us = deadlineUs > now ? deadlineUs - now : 0;
  tv.tv_sec = static_cast<long>(us / 1000000u);
  tv.tv_usec = static_cast<long>(us % 1000000u);
  return &tv;
}

std::string CauseOf(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return "connection refused";
    case WSAECONNRESET:
      return "the server reset the connection";
    case WSAECONNABORTED:
      return "the connection was aborted";
    case WSAENETUNREACH:
      return "network unreachable";
    case WSAEHOSTUNREACH:
      return "host unreachable";
    case WSAETIMEDOUT:
      return "connection timed out";
    default:
      return "socket error " + std::to_string(error);
  }
}

class WinsockNetSocket final : public NetSocket {
 public:
  explicit WinsockNetSocket(SOCKET s) : m_socket(s) {}
  ~WinsockNetSocket() override { closesocket(m_socket); }

  bool Send(const uint8_t* data, size_t length, uint64_t deadlineUs, size_t& sent) override {
    sent = 0;
    while (sent < length) {
      const int r = send(m_socket, reinterpret_cast<const char*>(data + sent), static_cast<int>(length - sent), 0);
      if (r > 0) {
        sent += static_cast<size_t>(r);
        continue;
      }
      // Read straight after the failed send, as a later Winsock call may replace the thread's last
      // error.
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) {
        m_cause = CauseOf(error);
        return false;
      }
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(m_socket, &writable);
      timeval tv{};
      // Checked before waiting: a full buffer at the deadline is no failure, and sent tells the
      // caller how much went.
      if (NetNowUs() >= deadlineUs) return true;
      if (select(0, nullptr, &writable, nullptr, SelectTimeout(deadlineUs, tv)) == SOCKET_ERROR) return false;
    }
    return true;
  }

  Wait WaitReadable(uint64_t deadlineUs) override {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_socket, &readable);
    timeval tv{};
    const int n = select(0, &readable, nullptr, nullptr, SelectTimeout(deadlineUs, tv));
    if (n == SOCKET_ERROR) return Wait::Failed;
    return n > 0 ? Wait::Readable : Wait::TimedOut;
  }

  long Receive(uint8_t* data, size_t length) override {
    const int r = recv(m_socket, reinterpret_cast<char*>(data), static_cast<int>(length), 0);
    if (r > 0) return r;
    if (r == 0) {
      m_cause = "the server closed the connection";
      return -1;
    }
    const int error = WSAGetLastError();
    // Nothing has arrived yet: this gives 0, while a 0 from recv above means the peer's end and
    // becomes -1.
    if (error == WSAEWOULDBLOCK) return 0;
    m_cause = CauseOf(error);
    return -1;
  }

  const std::string& Cause() const override { return m_cause; }

 private:
  SOCKET m_socket;
  std::string m_cause;
};

// select() rather than WSAPoll for the connect: WSAPoll does not report a refused connection on
// every Windows version.
SOCKET ConnectSocket(const NetAddress& address, uint64_t deadlineUs, uint32_t timeoutMs, std::string& cause) {
  const SOCKET s = socket(address.family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    cause = CauseOf(WSAGetLastError());
    return INVALID_SOCKET;
  }
  u_long nonBlocking = 1;
  // Set before connect, so that connect returns at once with WSAEWOULDBLOCK and the wait below can
  // keep the deadline; the mode stays on for Send and Receive.
  ioctlsocket(s, FIONBIO, &nonBlocking);
  const auto* sa = reinterpret_cast<const sockaddr*>(address.sockaddr.data());
  if (connect(s, sa, static_cast<int>(address.sockaddr.size())) == SOCKET_ERROR) {
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      // Winsock reports a failed connect in the exception set and a successful one in the writable
      // set, so both are watched.
      FD_SET(s, &failed);
      timeval tv{};
      const int n = select(0, nullptr, &writable, &failed, SelectTimeout(deadlineUs, tv));
      if (n == 0) {
        cause = "no connection within " + SecondsText(timeoutMs);
        closesocket(s);
        return INVALID_SOCKET;
      }
      // Drops WSAEWOULDBLOCK, so that a socket found writable passes the check below as connected.
      error = 0;
      if (n == SOCKET_ERROR) {
        error = WSAGetLastError();
      } else if (FD_ISSET(s, &failed)) {
        int size = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
        // The exception set already shows that the connect failed; without an SO_ERROR value it is
        // reported as refused, since 0 would pass for success.
        if (error == 0) error = WSAECONNREFUSED;
      }
    }
    if (error != 0) {
      cause = CauseOf(error);
      closesocket(s);
      return INVALID_SOCKET;
    }
  }
  // Commands and replies are a few bytes each; Nagle's delay would add a round trip to each.
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return s;
}

}  // namespace

// Winsock is started once for the process and left running until it ends.
bool net_platform::Start(std::string& cause) {
  // Initialised by the first call, even with several threads at once; a failed start is kept and
  // reported to every later call.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) cause = "Winsock did not start";
  return started;
}

std::unique_ptr<NetSocket> net_platform::ConnectOne(const NetAddress& address, uint64_t deadlineUs, uint32_t timeoutMs,
                                                    std::string& cause) {
  const SOCKET s = ConnectSocket(address, deadlineUs, timeoutMs, cause);
  if (s == INVALID_SOCKET) return nullptr;
  return std::make_unique<WinsockNetSocket>(s);
}
