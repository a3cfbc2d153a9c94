#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Clock.h"
#include "ScriptedPeer.h"
#include "SerialPort.h"
#include "VirtualLine.h"

// A virtual line named COM3 on a virtual clock, installed for the test's duration.
class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture() : line(clock, &peer), scope(clock, line, "COM3") { line.AddName("COM3"); }

  VirtualClock clock;
  ScriptedPeer peer;
  VirtualLine line;
  VirtualLinkScope scope;
};

// A device opened on a fresh virtual line named COM3 with `timeouts`, for the tests of the
// device's own reads. Ask gives the far end its answer and writes the one-byte command it answers.
struct VirtualLineDevice {
  explicit VirtualLineDevice(const Timeouts& timeouts) : line(clock, &peer) {
    line.AddName("COM3");
    device = line.Factory()(PortAddress::OfComNumber(3));
    ready = device->Open() && device->SetTimeouts(timeouts);
  }
  // True when the command went out. The far end's script starts with the write, which takes no
  // virtual time.
  bool Ask(const std::vector<PeerChunk>& answer) {
    peer.ThenChunks(answer);
    const uint8_t command = '?';
    size_t written = 0;
    return device->Write(&command, 1, written);
  }

  VirtualClock clock;
  ScriptedPeer peer;
  VirtualLine line;
  std::unique_ptr<SerialDevice> device;
  bool ready = false;  // opened, its time-outs set
};
