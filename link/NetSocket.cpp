/*
 * Opens a TCP connection by resolving a host and trying its addresses in turn, unless a connector
 * set through SetNetConnector does the whole job instead.
 */
#include "NetSocket.h"

#include <utility>
#include <vector>

#include "NetResolve.h"

namespace {

NetConnector g_connector;

}  // namespace

void SetNetConnector(NetConnector connector) { g_connector = std::move(connector); }

std::unique_ptr<NetSocket> NetSocket::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs,
                                              std::string& cause) {
  if (g_connector) return g_connector(host, port, timeoutMs, cause);
  if (!net_platform::Start(cause)) return nullptr;
  // Fixed before the lookup, so resolving and all attempts share one time budget: a slow lookup
  // leaves less time to connect.
  const uint64_t deadline = NetNowUs() + uint64_t{timeoutMs} * 1000u;
  std::vector<NetAddress> addresses;
  if (!ResolveHost(host, port, deadline, addresses, cause)) return nullptr;
  // A name may stand for several addresses (IPv6 and IPv4): the first that connects is used.
  for (const NetAddress& address : addresses) {
    std::unique_ptr<NetSocket> socket = net_platform::ConnectOne(address, deadline, timeoutMs, cause);
    if (socket) return socket;
    if (NetNowUs() >= deadline) break;
  }
  return nullptr;
}
