#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "Clock.h"
#include "SerialPort.h"
#include "TestPeer.h"
#include "VirtualSerialDevice.h"

// A virtual line named COM3 on a virtual clock, installed for the test's duration.
class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture() : line(clock, &peer) {
    line.AddName("COM3");
    SetClock(&clock);
    SetSerialDeviceFactory(line.Factory());
    std::strcpy(g_portName, "COM3");
  }
  ~LinkFixture() override {
    SetSerialDeviceFactory(nullptr);
    SetClock(nullptr);
    std::strcpy(g_portName, "COM1");
  }

  VirtualClock clock;
  ScriptedPeer peer;
  VirtualLine line;
};
