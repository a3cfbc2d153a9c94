#pragma once

#include <deque>
#include <string>
#include <vector>

#include "VirtualLine.h"
#include "WireBytes.h"

// A peer that answers each write with the next scripted reply (nothing once they run out),
// for link tests that need exact bytes rather than a whole simulated monitor.
class ScriptedPeer : public SerialPeer {
 public:
  // Queues a reply of `bytes` arriving `delayMs` after the write; an empty reply is silence.
  void Then(const std::vector<uint8_t>& bytes, uint32_t delayMs = 10) {
    std::vector<PeerChunk> reply;
    if (!bytes.empty()) reply.push_back({delayMs, bytes, false});
    m_replies.push_back(reply);
  }
  void ThenText(const std::string& text, uint32_t delayMs = 10) {
    Then(std::vector<uint8_t>(text.begin(), text.end()), delayMs);
  }
  void ThenChunks(std::vector<PeerChunk> chunks) { m_replies.push_back(std::move(chunks)); }

  std::vector<PeerChunk> Receive(const uint8_t*, size_t) override {
    if (m_replies.empty()) return {};
    std::vector<PeerChunk> reply = m_replies.front();
    m_replies.pop_front();
    return reply;
  }

 private:
  std::deque<std::vector<PeerChunk>> m_replies;
};
