#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "SerialDevice.h"

// When a read ends, with the meaning Windows gives the read time-outs. Both the POSIX backend
// (real time) and the virtual line (virtual time) follow it, so the fake keeps the real rule.
// Times are microseconds on one monotonic clock.
//
// A read ends
// - when every byte asked for has come (EndsNow);
// - when no byte has come by its deadline: the total limit, constant + multiplier x bytes asked
//   for after the start (none when both are zero), or, once a byte has come, `interval` after
//   the latest byte, whichever is earlier (no interval rule when it is zero).
// The deadline itself still belongs to the read: a byte exactly `interval` after the previous
// one, or exactly at the total limit, is taken, because a read ends only when the gap exceeds
// the interval. Likewise a hang-up at or before the deadline fails the read; one after it comes
// too late to matter. Of a byte and a hang-up at the same instant the byte comes first: it is
// delivered, and the read still fails unless that byte completed it.
//
// A fast read (a ReplyEnd with a shape or a window) may end earlier, never later:
// - a text reply is complete once a line feed has come after byte 0. Its text is fixed by then
//   (the line feed is outside 0x20..0x7F), and the bytes a plain read would still take after it
//   change nothing. After a carriage return the read goes on by the rules above, so a line feed
//   up to `interval` later is still taken, and a reply without one ends as a plain read would;
// - a SysEx reply is complete when the byte at its announced length (header, three bytes per
//   entry, checksum) is its 0xF7; a cut or garbled one ends as a plain read would;
// - with a first-byte window, a read that has no byte by the window's end is over.
// A complete reply ends the read at its last byte; bytes the plain rule would also have taken
// after it are left on the line (SerialPort drops them before the next command).
class ReadTiming {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  ReadTiming(const Timeouts& timeouts, size_t length, uint64_t startUs, const ReplyEnd& end = ReplyEnd());

  // Counts `count` bytes that came at `nowUs`.
  void BytesArrived(size_t count, uint64_t nowUs);
  // The same for a fast read, which looks at the bytes: `reply` is the start of the read's buffer,
  // the new bytes follow the ones counted so far.
  void BytesArrived(const uint8_t* reply, size_t count, uint64_t nowUs);

  // Whether the read may end now, before any time-out: every byte asked for has come, or the
  // reply is complete.
  bool EndsNow() const { return m_received >= m_length || m_complete; }

  // The instant the read ends unless a byte comes first; kNever when nothing limits it.
  uint64_t DeadlineUs() const;

  // Whether something (a byte, a hang-up) happening at `atUs` still falls within the read.
  bool Within(uint64_t atUs) const { return atUs <= DeadlineUs(); }

  size_t Received() const { return m_received; }

  // Why the read ended, once EndsNow() or the deadline has passed.
  ReadEnd Reason() const;

 private:
  uint64_t m_totalDeadline;
  uint64_t m_windowEnd = kNever;  // the first-byte window of a fast read
  uint64_t m_intervalUs;
  size_t m_length;
  ReplyShape m_shape;
  size_t m_received = 0;
  uint64_t m_lastByteUs = 0;
  bool m_complete = false;
};
