/*
 * Turns a host and port into socket addresses without waiting for the resolver past a deadline.
 * ResolveHost first tries the host as a numeric address on the calling thread, then gives a name
 * to a detached thread and waits on a condition variable. Both threads share one Lookup, whose
 * result fields are guarded by its mutex.
 */
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "NetResolve.h"
#include "NetSocket.h"

namespace {

// Owned jointly by the caller and the look-up thread, so a look-up that finishes after the
// deadline still writes to live memory.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  std::vector<NetAddress> addresses;
};

int Resolve(const std::string& host, const std::string& service, bool numericOnly, std::vector<NetAddress>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (status != 0) return status;
  // The address bytes are copied because freeaddrinfo releases the list.
  for (const addrinfo* a = list; a; a = a->ai_next)
    out.push_back({a->ai_family, std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
  freeaddrinfo(list);
  return 0;
}

}  // namespace

uint64_t NetNowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string SecondsText(uint32_t ms) {
  char text[32];
  // 3000 gives "3 s", 1500 gives "1.5 s".
  if (ms % 1000 == 0)
    std::snprintf(text, sizeof text, "%u s", ms / 1000);
  else
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  return text;
}

bool ResolveHost(const std::string& host, uint16_t port, uint64_t deadlineUs, std::vector<NetAddress>& addresses,
                 std::string& cause) {
  const std::string service = std::to_string(port);
  addresses.clear();
  if (Resolve(host, service, true, addresses) == 0 && !addresses.empty()) return true;

  auto lookup = std::make_shared<Lookup>();
  try {
    // Captured by value, since the thread may outlive this call and its arguments.
    std::thread([lookup, host, service] {
      std::vector<NetAddress> found;
      const int status = Resolve(host, service, false, found);
      // Locked only after resolving, so the waiter can retake the mutex at its deadline.
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->status = status;
      lookup->addresses = std::move(found);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    cause = "could not look up the name " + host;
    return false;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  const uint64_t now = NetNowUs();
  // A deadline already past gives 0 instead of a wrapped unsigned difference; the predicate is
  // still checked.
  const auto wait = std::chrono::microseconds(deadlineUs > now ? deadlineUs - now : 0);
  if (!lookup->done.wait_for(lock, wait, [&] { return lookup->finished; })) {
    cause = "the name " + host + " was not resolved in time";
    return false;
  }
  if (lookup->status != 0 || lookup->addresses.empty()) {
    cause = "the name " + host + " was not found";
    return false;
  }
  addresses = lookup->addresses;
  return true;
}
