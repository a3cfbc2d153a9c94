#pragma once

#include <cstddef>
#include <cstdint>

// The SysEx frames of the monitor's protocol: what decodes an identity reply and what tells
// when one is whole read the same layout.
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

// An identity reply: F0, device, 0x67, serial number (4 bytes of 7 bits), model code, position
// code, entry count, then three bytes per version entry (kind, major, minor), a checksum and F7.
constexpr uint8_t kIdentityReply = 0x67;
constexpr size_t kIdentityCommandIndex = 2;
constexpr size_t kIdentitySerialIndex = 3;
constexpr size_t kIdentityModelIndex = 7;
constexpr size_t kIdentityPositionIndex = 8;
constexpr size_t kIdentityEntryCountIndex = 9;
constexpr size_t kIdentityHeader = kIdentityEntryCountIndex + 1;  // bytes before the first entry
constexpr size_t kIdentityEntrySize = 3;
constexpr size_t kIdentityTrailer = 2;  // the checksum and F7

// The size of a whole identity reply of `entries` version entries.
constexpr size_t IdentityReplySize(size_t entries) {
  return kIdentityHeader + kIdentityEntrySize * entries + kIdentityTrailer;
}
