#pragma once

// The bytes the link puts on the wire, for tests that check them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The text-mode probe.
const Bytes kProbe = TextBytes("&H\n");
// F0 7F 64, mode, 6F, checksum, F7
const Bytes kBootMessage = {0xF0, 0x7F, 0x64, 0x01, 0x6F, 0x0C, 0xF7};
const Bytes kTestMessage = {0xF0, 0x7F, 0x64, 0x02, 0x6F, 0x0D, 0xF7};
const Bytes kApplicationMessage = {0xF0, 0x7F, 0x64, 0x03, 0x6F, 0x0E, 0xF7};
// F0 7F 66, checksum 6E, F7
const Bytes kIdentityRequest = {0xF0, 0x7F, 0x66, 0x6E, 0xF7};
