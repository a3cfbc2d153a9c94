#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VirtualLine.h"

// A monitor played by a byte script: each host write is answered by the next reply of the
// script, whatever the host wrote. Once the script is used up the monitor is silent.
//
//   reply := chunk+                         one reply per host write
//   chunk := head [delay] length [length16] bytes
//   head  : bit 7      another chunk of this reply follows
//           bit 6      the line hangs up when this chunk's bytes have arrived
//           bits 3..5  e: the bytes are sent 4^e times in a row (a flood from a short script)
//           bits 0..2  delay after the previous chunk (the first: after the write), in ms:
//                      0, 1, 20, 499, 500, 501, 4041, or 7: the next byte times 20
//   length: 0 to 254 bytes follow; 255: the next two bytes give the length, low byte first
//
// A chunk of length 0 without hang-up is silence. Bytes missing at the end of the script read
// as 0, and a length beyond the end takes what is left. Floods are bounded, so that a run
// costs bounded time: at most kMaxBytes bytes in all, and once LimitPending is called at most
// kMaxPending bytes sent but not yet taken by the host (a port's input buffer is finite too);
// bytes beyond either limit are dropped.
class ReplyScript : public SerialPeer {
 public:
  static constexpr size_t kMaxBytes = 65536;
  static constexpr size_t kMaxPending = 600;

  ReplyScript(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  // Counts the bytes the host has read from `line` (not owned; it must outlive the script's use).
  void LimitPending(const VirtualLine& line) { m_line = &line; }

  std::vector<PeerChunk> Receive(const uint8_t* data, size_t length) override;

  // The script bytes that make `chunks` the reply to one write, bytes cut to `maxBytes` per
  // chunk; delays outside the table are rounded to a multiple of 20 ms (at most 5100).
  static std::vector<uint8_t> Encode(const std::vector<PeerChunk>& chunks, size_t maxBytes);

 private:
  uint8_t Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  size_t m_sent = 0;
  const VirtualLine* m_line = nullptr;
};
