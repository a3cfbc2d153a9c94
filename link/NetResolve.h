#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One address a host name stands for: its family and its socket address as raw bytes, so that
// this header needs no socket headers.
struct NetAddress {
  int family = 0;
  std::string sockaddr;
};

// The addresses of `host` at `port`, looked up by the system's resolver within `deadlineUs`
// (NetNowUs's clock). A numeric address needs no look-up; a name is looked up on a thread of
// its own that is left behind when the deadline passes, as a resolver may wait far longer.
// False with `cause` set when nothing was found in time.
bool ResolveHost(const std::string& host, uint16_t port, uint64_t deadlineUs, std::vector<NetAddress>& addresses,
                 std::string& cause);

// "3 s" for a wait of 3000 ms, for causes that name a time-out.
std::string SecondsText(uint32_t ms);
