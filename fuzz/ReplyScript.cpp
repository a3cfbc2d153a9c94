/*
 * Converts between a compact byte script and timed reply chunks. Each write takes the next chunks
 * up to one whose head lacks the more bit; a used-up script answers nothing. Encode must emit
 * head, optional delay, length and data in the order Receive reads them.
 */
#include "ReplyScript.h"

#include <algorithm>

namespace {

constexpr uint8_t kMoreChunks = 0x80;
constexpr uint8_t kHangUp = 0x40;
constexpr unsigned kRepeatShift = 3;
constexpr uint8_t kDelayMask = 0x07;
constexpr uint8_t kExplicitDelay = 7;
constexpr uint32_t kDelayUnitMs = 20;
constexpr uint8_t kLongLength = 255;

// Delays around the read time-outs: 500 ms between bytes, 4000 + n ms in all.
constexpr uint32_t kDelays[kExplicitDelay] = {0, 1, 20, 499, 500, 501, 4041};

}  // namespace

std::vector<PeerChunk> ReplyScript::Receive(const uint8_t*, size_t) {
  std::vector<PeerChunk> reply;
  size_t budget = kMaxBytes - m_sent;
  if (m_line != nullptr) {
    size_t taken = 0;
    for (const VirtualLine::WireEvent& e : m_line->Wire()) taken += e.fromHost ? 0 : e.bytes.size();
    // Bytes sent but not yet recorded on the wire are pending; the inner min keeps the subtraction
    // from wrapping.
    budget = std::min(budget, kMaxPending - std::min(kMaxPending, m_sent - taken));
  }
  bool more = m_pos < m_size;
  while (more) {
    const uint8_t head = Next();
    more = (head & kMoreChunks) != 0 && m_pos < m_size;
    PeerChunk chunk;
    chunk.hangUp = (head & kHangUp) != 0;
    const uint8_t delay = head & kDelayMask;
    chunk.delayMs = delay == kExplicitDelay ? Next() * kDelayUnitMs : kDelays[delay];
    size_t length = Next();
    if (length == kLongLength) {
      length = Next();
      length |= size_t{Next()} << 8;
    }
    length = std::min(length, m_size - m_pos);
    const uint8_t* bytes = m_data + m_pos;
    m_pos += length;
    // The data goes out 4^n times for field n: 3 gives 64 copies, 7 gives 16384.
    const size_t repeat = size_t{1} << (2 * ((head >> kRepeatShift) & 7));
    // Once the budget is spent the chunk still goes out, cut or empty, keeping its delay and
    // hang-up.
    for (size_t r = 0; r < repeat && budget > 0 && length > 0; ++r) {
      const size_t take = std::min(length, budget);
      chunk.bytes.insert(chunk.bytes.end(), bytes, bytes + take);
      m_sent += take;
      budget -= take;
    }
    reply.push_back(std::move(chunk));
  }
  return reply;
}

std::vector<uint8_t> ReplyScript::Encode(const std::vector<PeerChunk>& chunks, size_t maxBytes) {
  std::vector<uint8_t> out;
  // One empty chunk holds this write's place; without it the write would consume the next write's
  // reply.
  if (chunks.empty()) return {0, 0};  // silence
  for (size_t i = 0; i < chunks.size(); ++i) {
    const PeerChunk& c = chunks[i];
    uint8_t head = 0;
    if (i + 1 < chunks.size()) head |= kMoreChunks;
    if (c.hangUp) head |= kHangUp;
    const uint32_t* known = std::find(kDelays, kDelays + kExplicitDelay, c.delayMs);
    if (known != kDelays + kExplicitDelay) {
      out.push_back(static_cast<uint8_t>(head | (known - kDelays)));
    } else {
      out.push_back(static_cast<uint8_t>(head | kExplicitDelay));
      // Rounds to the nearest unit, so 510 ms becomes 26, read back as 520; the ceiling is 5100
      // ms.
      out.push_back(static_cast<uint8_t>(std::min<uint32_t>((c.delayMs + kDelayUnitMs / 2) / kDelayUnitMs, 255)));
    }
    const size_t length = std::min({c.bytes.size(), maxBytes, size_t{0xFFFF}});
    // 255 itself takes the long form, being its marker; 600 becomes 255, 88, 2.
    if (length < kLongLength) {
      out.push_back(static_cast<uint8_t>(length));
    } else {
      out.push_back(kLongLength);
      out.push_back(static_cast<uint8_t>(length & 0xFF));
      out.push_back(static_cast<uint8_t>(length >> 8));
    }
    out.insert(out.end(), c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return out;
}
