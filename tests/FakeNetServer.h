#pragma once

// A TCP server of the tests' own on the loopback interface: each accepted connection is served
// by a session function on the server's thread, one connection after another.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using FakeSocket = SOCKET;
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using FakeSocket = int;
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fake_net {

inline void CloseSocket(FakeSocket s) {
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
}

// Whether `s` has something to take within `ms`.
inline bool Readable(FakeSocket s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{ms / 1000, static_cast<decltype(timeval::tv_usec)>(ms % 1000) * 1000};
  return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

// A listening socket on 127.0.0.1 at a port the system picks.
inline FakeSocket Listen(uint16_t& port) {
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
  FakeSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  (void)listen(s, 4);
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace fake_net

// One accepted connection, as the session sees it.
class FakeConnection {
 public:
  explicit FakeConnection(FakeSocket s) : m_socket(s) {}

  // Bytes that come within `ms` of silence, at most `limit`; stops early at the peer's end.
  std::vector<uint8_t> Receive(int ms, size_t limit = SIZE_MAX) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[1024];
    while (bytes.size() < limit && fake_net::Readable(m_socket, ms)) {
      const int n = recv(m_socket, reinterpret_cast<char*>(buffer),
                         static_cast<int>(std::min(sizeof buffer, limit - bytes.size())), 0);
      if (n <= 0) {
        m_ended = true;
        break;
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }
  void Send(const std::vector<uint8_t>& bytes) {
    send(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
  }
  // Sends `total` bytes as fast as the peer takes them, counting them in `sent`; stops early
  // when the peer has gone.
  void Flood(size_t total, std::atomic<size_t>& sent) {
#ifdef MSG_NOSIGNAL
    constexpr int kFlags = MSG_NOSIGNAL;  // a peer that went away ends the flood, not the process
#else
    constexpr int kFlags = 0;
#endif
    const std::vector<char> chunk(size_t{64} * 1024, 'x');
    while (sent < total) {
      const int n = send(m_socket, chunk.data(), static_cast<int>(std::min(chunk.size(), total - sent)), kFlags);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Ends the connection with a reset rather than an orderly close.
  void Reset() {
    linger l{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  }
  // Whether the client ended the connection (seen by Receive).
  bool Ended() const { return m_ended; }

 private:
  FakeSocket m_socket;
  bool m_ended = false;
};

class FakeNetServer {
 public:
  using Session = std::function<void(FakeConnection&)>;

  // Serves each connection with `session`; with `accept` false the server listens and never
  // accepts (the kernel still completes connections into its backlog).
  explicit FakeNetServer(Session session, bool accept = true) : m_session(std::move(session)) {
    m_listener = fake_net::Listen(m_port);
    if (accept) m_thread = std::thread([this] { Serve(); });
  }
  ~FakeNetServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    fake_net::CloseSocket(m_listener);
  }
  FakeNetServer(const FakeNetServer&) = delete;
  FakeNetServer& operator=(const FakeNetServer&) = delete;

  uint16_t Port() const { return m_port; }
  int Connections() const { return m_connections; }

 private:
  void Serve() {
    while (!m_stop) {
      if (!fake_net::Readable(m_listener, 50)) continue;
      const FakeSocket s = accept(m_listener, nullptr, nullptr);
      ++m_connections;
      FakeConnection connection(s);
      m_session(connection);
      fake_net::CloseSocket(s);
    }
  }

  Session m_session;
  FakeSocket m_listener;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};
