#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the far end of a serial line sends back: `bytes` arrive `delayMs` after the previous
// chunk (the first chunk: after the host's write). A chunk with `hangUp` ends the line.
struct PeerChunk {
  uint32_t delayMs = 0;
  std::vector<uint8_t> bytes;
  bool hangUp = false;
};

// The far end of a serial line, e.g. the simulated monitor: served on a pseudo-terminal by
// monitor-sim, or on the tests' virtual line.
class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  virtual std::vector<PeerChunk> Receive(const uint8_t* data, size_t length) = 0;
};
