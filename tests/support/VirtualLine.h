#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "SerialDevice.h"
#include "SerialPeer.h"
#include "VirtualClock.h"

// An in-memory serial line on a virtual clock, with a scripted peer. It outlives the device
// objects opened on it (one per exchange group), keeps bytes that arrived while no device was
// open, and records everything that crossed it. Reads end by the same rule as on the POSIX backend
// (ReadTiming), writes by the same time-out; both advance the virtual clock instead of waiting.
class VirtualLine {
 public:
  struct WireEvent {
    uint64_t timeMs;
    bool fromHost;
    std::vector<uint8_t> bytes;
  };

  // Faults of the device itself, as opposed to faults of the peer.
  struct Faults {
    bool getState = false;
    bool setState = false;
    bool getTimeouts = false;
    bool setTimeouts = false;
    bool writeFails = false;
    bool readFails = false;
    size_t writeLimit = std::numeric_limits<size_t>::max();  // bytes a write gets through
  };

  VirtualLine(VirtualClock& clock, SerialPeer* peer) : m_clock(clock), m_peer(peer) {}

  // Names under which the line can be opened ("COM3"); a device of any other name does not exist.
  void AddName(const std::string& name) { m_names.insert(name); }
  // A factory for SetSerialDeviceFactory whose devices open onto this line.
  SerialDeviceFactory Factory();

  Faults faults;
  bool heldElsewhere = false;  // another program holds the port

  bool IsHeld() const { return m_held; }
  bool IsHungUp() const;
  int OpenCount() const { return m_opens; }
  const std::vector<WireEvent>& Wire() const { return m_wire; }
  // Every byte the host wrote, in order, and the virtual times of the writes.
  std::vector<uint8_t> HostBytes() const;
  const LineSettings& Settings() const { return m_settings; }
  const Timeouts& AppliedTimeouts() const { return m_timeouts; }

  // Device operations, called by the devices the factory makes.
  bool Open(const std::string& name);
  bool Write(const uint8_t* data, size_t length, size_t& written);
  bool Read(uint8_t* data, size_t length, size_t& received);
  bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why);
  bool ReadWaiting(uint8_t* data, size_t length, size_t& received);
  void Close();
  bool GetLineSettings(LineSettings& s);
  bool SetLineSettings(const LineSettings& s);
  bool GetTimeouts(Timeouts& t);
  bool SetTimeouts(const Timeouts& t);

 private:
  struct Arrival {
    uint64_t timeMs;
    uint8_t byte;
  };

  VirtualClock& m_clock;
  SerialPeer* m_peer;
  std::set<std::string> m_names;
  std::deque<Arrival> m_incoming;
  static constexpr uint64_t kNoHangUp = std::numeric_limits<uint64_t>::max();

  uint64_t m_hangUpAt = kNoHangUp;
  bool m_held = false;
  int m_opens = 0;
  LineSettings m_settings{9600, 8, 0, 0, 0};
  Timeouts m_timeouts{};
  std::vector<WireEvent> m_wire;
};

// Puts a virtual line in place of the real ones for as long as it lives: `clock` as the clock,
// the line's devices for every port, `portName` as the port in use. At its end the system clock,
// the platform's devices and "COM1" are back. A scope made without a line installs the clock
// and the port name; Attach installs a line later, or another one.
class VirtualLinkScope {
 public:
  explicit VirtualLinkScope(VirtualClock& clock, const char* portName = "COM1");
  VirtualLinkScope(VirtualClock& clock, VirtualLine& line, const char* portName = "COM1");
  ~VirtualLinkScope();
  VirtualLinkScope(const VirtualLinkScope&) = delete;
  VirtualLinkScope& operator=(const VirtualLinkScope&) = delete;

  void Attach(VirtualLine& line);
};
