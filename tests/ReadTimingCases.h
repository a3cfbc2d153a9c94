#pragma once

// One table of read endings, run against the virtual line in virtual time (ReadTimingTest) and
// against the POSIX backend on a pseudo-terminal in real time (ReadTimingPtyTest), so that the
// fake cannot drift from the real line. Time-outs are scaled down from the link's 500/1/4000 ms.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "SerialDevice.h"
#include "VirtualLine.h"

constexpr Timeouts kCaseTimeouts{100, 1, 300, 0, 0};  // interval 100 ms, total 300 + n ms

struct ReadTimingCase {
  const char* label;
  // What the far end does, chunk by chunk: "delay:bytes", the first delay from the read's start,
  // each next one from the chunk before; a "!" after the bytes hangs up the line once they are
  // sent ("60:!" hangs up 60 ms on).
  const char* far;
  size_t asked;
  bool ok;
  size_t received;
  uint64_t elapsedMs;
  // Exact instants run in virtual time only: a real line cannot put a byte on a given
  // millisecond (scheduling, the tty's buffering), and on Linux a pty's hang-up discards bytes
  // not yet read. Rows that also run on the pty keep every event 40 ms or more away from a
  // deadline, so that a noisy machine cannot change their outcome.
  bool realTime;
};

// With 10 bytes asked for, the total limit is 310 ms.
inline const std::vector<ReadTimingCase>& ReadTimingCases() {
  static const std::vector<ReadTimingCase> cases = {
      {"a silent line ends at the total limit", "", 10, true, 0, 310, true},
      {"a full reply ends at once", "20:0123456789", 10, true, 10, 20, true},
      {"a short reply ends an interval after its last byte", "20:abc", 10, true, 3, 120, true},
      {"a gap under the interval keeps the read going", "20:ab 50:cd", 10, true, 4, 170, true},
      {"a gap over the interval ends the read", "20:ab 160:cd", 10, true, 2, 120, true},
      {"a trickle ends at the total limit", "20:a 50:b 50:c 50:d 50:e 50:f 90:g", 10, true, 6, 310, true},
      {"a hang-up while the read waits fails it", "20:ab 60:!", 10, false, 2, 80, true},
      {"a hang-up on a silent line fails the read", "150:!", 10, false, 0, 150, true},
      {"a hang-up after the read ended changes nothing", "20:ab 200:!", 10, true, 2, 120, true},

      // The gap must exceed the interval to end a read.
      {"a byte exactly an interval after the previous one is taken", "20:ab 100:cd", 10, true, 4, 220, false},
      {"a byte 1 ms over the interval is not", "20:ab 101:cd", 10, true, 2, 120, false},
      // The total limit belongs to the read as well.
      {"a byte exactly at the total limit is taken", "20:a 90:b 90:c 90:d 20:e", 10, true, 5, 310, false},
      {"a byte 1 ms after the total limit is not", "20:a 90:b 90:c 90:d 21:e", 10, true, 4, 310, false},
      {"a hang-up exactly at the total limit fails the read", "310:!", 10, false, 0, 310, false},
      {"a hang-up exactly an interval after a byte fails the read", "20:ab 100:!", 10, false, 2, 120, false},
      {"a hang-up 1 ms after the deadline comes too late", "20:ab 101:!", 10, true, 2, 120, false},
      // A byte and a hang-up in the same millisecond: the byte comes first.
      {"a byte with a hang-up is taken and the read fails", "20:ab 30:c!", 10, false, 3, 50, false},
      {"a byte with a hang-up that completes the read ends it well", "20:ab 30:c!", 3, true, 3, 50, false},
  };
  return cases;
}

// The far end's script as chunks.
inline std::vector<PeerChunk> CaseChunks(const ReadTimingCase& c) {
  std::vector<PeerChunk> chunks;
  std::istringstream words(c.far);
  std::string word;
  while (words >> word) {
    const size_t colon = word.find(':');
    PeerChunk chunk;
    chunk.delayMs = static_cast<uint32_t>(std::stoul(word.substr(0, colon)));
    std::string bytes = word.substr(colon + 1);
    chunk.hangUp = !bytes.empty() && bytes.back() == '!';
    if (chunk.hangUp) bytes.pop_back();
    chunk.bytes.assign(bytes.begin(), bytes.end());
    chunks.push_back(chunk);
  }
  return chunks;
}

// The bytes the far end sends, in order: what a read returns, as far as it gets.
inline std::vector<uint8_t> CaseStream(const ReadTimingCase& c) {
  std::vector<uint8_t> all;
  for (const PeerChunk& chunk : CaseChunks(c)) all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
  return all;
}
