// fuzz_identity: DecodeIdentityReply on the input as the bytes received, in a buffer of
// exactly that size (AddressSanitizer sees any read beyond it), into an identity between
// guard bytes. A decode writes exactly the fields of the reply, at most ten version slots,
// and nothing at all when it refuses the reply; bytes beyond the count received change nothing.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "FuzzCheck.h"
#include "MonitorProtocol.h"

namespace {

constexpr size_t kGuard = 64;
constexpr size_t kStorage = kGuard + sizeof(MonitorIdentity) + kGuard;
constexpr size_t kReceiveBuffer = 515;

// An identity with values a decode never gives, between guard bytes; padding included, every
// byte is known, so a comparison of the whole storage shows any stray write.
struct GuardedIdentity {
  alignas(MonitorIdentity) unsigned char storage[kStorage];

  GuardedIdentity() {
    std::memset(storage, 0xA5, sizeof storage);
    MonitorIdentity& id = *new (storage + kGuard) MonitorIdentity;
    id.positionCode = -7;
    id.serialNumber = -8;
    id.modelCode = -9;
    id.entryCount = 12345;
    for (size_t i = 0; i < kVersionSlots; ++i) id.versions[i] = VersionEntry{0xEE, static_cast<uint8_t>(i), 0xDD};
  }
  MonitorIdentity& Identity() { return *std::launder(reinterpret_cast<MonitorIdentity*>(storage + kGuard)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> reply(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(reply.get(), data, size);

  GuardedIdentity actual;
  GuardedIdentity expected;
  const bool decoded = DecodeIdentityReply(reply.get(), size, actual.Identity());

  // Header of ten bytes, then three bytes for each entry that is stored.
  const size_t entries = size >= 10 ? data[9] : 0;
  const size_t stored = entries < kVersionSlots ? entries : kVersionSlots;
  const bool valid = size >= 10 && data[0] == 0xF0 && data[2] == 0x67 && size >= 10 + 3 * stored;
  FUZZ_CHECK(decoded == valid, "decoded %d, %zu bytes, %zu entries", decoded, size, entries);
  if (valid) {
    MonitorIdentity& id = expected.Identity();
    id.serialNumber = static_cast<int32_t>((uint32_t{data[3]} << 21) | (uint32_t{data[4]} << 14) |
                                           (uint32_t{data[5]} << 7) | uint32_t{data[6]});
    id.modelCode = data[7];
    id.positionCode = data[8];
    id.entryCount = entries;
    for (size_t i = 0; i < stored; ++i)
      id.versions[i] = VersionEntry{data[10 + 3 * i], data[11 + 3 * i], data[12 + 3 * i]};
  }
  FUZZ_CHECK(std::memcmp(actual.storage, expected.storage, kStorage) == 0,
             "the identity holds other bytes than the reply gives");

  // As QueryIdentity reads it: the reply at the start of a 515-byte buffer whose other bytes
  // are left from before.
  if (size <= kReceiveBuffer) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBuffer]);
    std::memset(buffer.get(), 0x5A, kReceiveBuffer);
    if (size > 0) std::memcpy(buffer.get(), data, size);
    GuardedIdentity again;
    FUZZ_CHECK(DecodeIdentityReply(buffer.get(), size, again.Identity()) == decoded,
               "result depends on bytes not received");
    FUZZ_CHECK(std::memcmp(again.storage, actual.storage, kStorage) == 0, "identity depends on bytes not received");
  }
  return 0;
}
