#pragma once

#include <gtest/gtest.h>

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
