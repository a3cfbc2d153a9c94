/*
 * Checks how a device path is matched to a COM name, how a COM name yields its number, and how a
 * port list is sorted. The path rows differ by platform, and each row builds its own table of
 * named ports, so no row depends on another. The number and sorting tests use the same values on
 * every platform.
 */
#include "PortNames.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PortList.h"

namespace {

using PortNamesTest = ::testing::Test;

TEST_F(PortNamesTest, ComNameOfAPath) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> table;  // COM names given to device paths
    const char* path;
    // Empty when no COM name stands for the path.
    const char* comName;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"a COM name stands for itself", {}, "COM3", "COM3"},
      {"the device namespace form of a high port", {}, "\\\\.\\COM12", "COM12"},
      {"not a COM name", {}, "LPT1", ""},
      {"the name sent elsewhere", {{"COM3", "\\\\.\\COM12"}}, "COM3", ""},
      {"the entry that names the device", {{"COM3", "\\\\.\\COM12"}}, "\\\\.\\COM12", "COM3"},
#else
      {"first on-board port", {}, "/dev/ttyS0", "COM1"},
      {"two-digit unit", {}, "/dev/ttyS10", "COM11"},
      {"a leading zero is another device name", {}, "/dev/ttyS01", ""},
      {"no COM name stands for a USB adapter", {}, "/dev/ttyUSB0", ""},
      {"an entry names the adapter", {{"COM3", "/dev/ttyUSB0"}}, "/dev/ttyUSB0", "COM3"},
      // COM1 now stands for the adapter, so nothing stands for the on-board port.
      {"the default sent elsewhere", {{"COM1", "/dev/ttyUSB0"}}, "/dev/ttyS0", ""},
      {"the lowest of two names", {{"COM7", "/dev/ttyUSB0"}, {"COM2", "/dev/ttyUSB0"}}, "/dev/ttyUSB0", "COM2"},
      {"an entry below the default", {{"COM2", "/dev/ttyS4"}}, "/dev/ttyS4", "COM2"},
      {"a name that is not COMn", {{"monitor", "/dev/ttyUSB0"}}, "/dev/ttyUSB0", ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<NamedPort> named;
    // Entries keep the row's order: COM7 comes before COM2 for one adapter, so a lookup that
    // returned the first match would fail that row.
    for (const auto& [name, path] : c.table) named.push_back({name, PortAddress::OfDevice(path)});
    EXPECT_EQ(ComNameOfPath(c.path, named), c.comName);
  }
}

// Zero means "not a COM port number", so COM0 gives the same answer as malformed text.
TEST_F(PortNamesTest, ComPortNumber) {
  EXPECT_EQ(ComPortNumber("COM1"), 1);
  EXPECT_EQ(ComPortNumber("COM256"), 256);
  EXPECT_EQ(ComPortNumber("COM0"), 0);
  EXPECT_EQ(ComPortNumber("COM"), 0);
  EXPECT_EQ(ComPortNumber("COM3x"), 0);
  EXPECT_EQ(ComPortNumber("com3"), 0);
  // Too large for a 32-bit int; the result must be 0, not a wrapped number.
  EXPECT_EQ(ComPortNumber("COM99999999999"), 0);
}

TEST_F(PortNamesTest, ListOrderIsComNumberThenPath) {
  std::vector<PortEntry> ports = {
      {"", "/dev/ttyUSB1"},        {"COM10", "/dev/ttyS9"}, {"COM2", "/dev/ttyS1"},
      {"", "/dev/serial/by-id/x"}, {"COM1", "/dev/ttyS0"},
  };
  SortPortEntries(ports);
  std::vector<std::string> order;
  order.reserve(ports.size());
  for (const PortEntry& p : ports) order.push_back(p.comName + " " + p.path);
  // Numbers are compared as numbers: as text, COM10 would come before COM2. Ports without a COM
  // name follow, sorted by path.
  EXPECT_EQ(order, (std::vector<std::string>{"COM1 /dev/ttyS0", "COM2 /dev/ttyS1", "COM10 /dev/ttyS9",
                                             " /dev/serial/by-id/x", " /dev/ttyUSB1"}));
}

}  // namespace
