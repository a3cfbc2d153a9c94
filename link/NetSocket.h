#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One TCP connection whose every wait has a deadline: POSIX sockets or Winsock, picked by the
// build (NetSocketPosix.cpp, NetSocketWin32.cpp). Failures come back as a short cause for a
// person ("connection refused", "no answer within 3 s"); nothing throws.
class NetSocket {
 public:
  enum class Wait : uint8_t { Readable, TimedOut, Failed };

  virtual ~NetSocket() = default;

  // Resolves `host` (a name, an IPv4 or an IPv6 address without brackets) and connects to its
  // `port`, all within `timeoutMs`. Null with `cause` set when no address connects.
  static std::unique_ptr<NetSocket> Connect(const std::string& host, uint16_t port, uint32_t timeoutMs,
                                            std::string& cause);

  // Sends every byte, waiting for room until `deadlineUs` (NetNowUs's clock); `sent` tells how
  // many went. False on a broken connection; a deadline reached is true with fewer bytes sent.
  virtual bool Send(const uint8_t* data, size_t length, uint64_t deadlineUs, size_t& sent) = 0;
  // Waits until bytes (or the peer's end) can be taken, or until `deadlineUs`.
  virtual Wait WaitReadable(uint64_t deadlineUs) = 0;
  // Takes what has arrived without waiting: the byte count, 0 when nothing is there, -1 when the
  // peer closed or reset the connection (cause in Cause()).
  virtual long Receive(uint8_t* data, size_t length) = 0;
  // Why the connection failed, once it did.
  virtual const std::string& Cause() const = 0;
};

// Microseconds on the monotonic clock the sockets' deadlines use.
uint64_t NetNowUs();

// What NetSocket::Connect does; a fuzz target puts a server in memory in its place, and an
// empty one restores the network.
using NetConnector = std::function<std::unique_ptr<NetSocket>(const std::string& host, uint16_t port,
                                                              uint32_t timeoutMs, std::string& cause)>;
void SetNetConnector(NetConnector connector);

struct NetAddress;

// The platform's parts of NetSocket::Connect, which tries each address of the host in turn
// (NetSocket.cpp).
namespace net_platform {
// Starts the socket library once for the process: false with `cause` set when it does not.
bool Start(std::string& cause);
// Connects to one address until `deadlineUs`; null with `cause` set when it does not connect.
// `timeoutMs` is the whole connect's bound, for the cause of a connect that timed out.
std::unique_ptr<NetSocket> ConnectOne(const NetAddress& address, uint64_t deadlineUs, uint32_t timeoutMs,
                                      std::string& cause);
}  // namespace net_platform
