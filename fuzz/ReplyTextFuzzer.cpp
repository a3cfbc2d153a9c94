// fuzz_reply_text: ExtractReplyText on the zero-filled 40-byte buffer of a text exchange with
// the input as the bytes received, and on a buffer of exactly the input's size, so that
// AddressSanitizer sees any read beyond the bytes given.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "MonitorProtocol.h"

namespace {

constexpr size_t kReplySize = 40;

bool Printable(uint8_t b) { return b >= 0x20 && b <= 0x7F; }

// The text is the longest run of printable bytes from index 1, and no longer than 39.
void CheckText(const uint8_t* reply, size_t size, const std::string& text) {
  const size_t limit = size < kReplySize ? size : kReplySize;
  FUZZ_CHECK(text.size() <= kReplySize - 1 && (limit == 0 ? text.empty() : text.size() <= limit - 1),
             "%zu characters from %zu bytes", text.size(), size);
  for (size_t i = 0; i < text.size(); ++i)
    FUZZ_CHECK(static_cast<uint8_t>(text[i]) == reply[i + 1] && Printable(reply[i + 1]), "character %zu", i);
  const size_t next = text.size() + 1;
  if (next < limit) FUZZ_CHECK(!Printable(reply[next]), "the text stops early at index %zu", next);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // As a text exchange reads it: up to 40 bytes over a zero fill.
  std::unique_ptr<uint8_t[]> reply(new uint8_t[kReplySize]());
  std::memcpy(reply.get(), data, size < kReplySize ? size : kReplySize);
  CheckText(reply.get(), kReplySize, ExtractReplyText(reply.get(), kReplySize));

  std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  CheckText(exact.get(), size, ExtractReplyText(exact.get(), size));
  return 0;
}
