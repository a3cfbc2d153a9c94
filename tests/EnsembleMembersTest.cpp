#include "EnsembleMembers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnsembleMonitorTexts.h"

TEST(EnsembleMembersTest, MonitorsOfASet) {
  struct Row {
    const char* label;
    std::vector<EnsembleMonitor> monitors;
    const char* error;
    std::vector<std::string> checked;  // the monitors afterwards, where they make a set
  };
  const Row rows[] = {
      {"two ports on their devices",
       {{"COM1", 1, DeviceAt("/dev/a")}, {"COM2", 2, DeviceAt("/dev/b")}},
       "",
       {"COM1:1:/dev/a", "COM2:2:/dev/b"}},
      {"a port given twice",
       {{"COM1", 1, DeviceAt("/dev/a")}, {"COM1", 1, DeviceAt("/dev/b")}},
       "COM1 is given twice",
       {}},
      {"a device given twice",
       {{"COM1", 1, DeviceAt("/dev/a")}, {"COM2", 2, DeviceAt("/dev/a")}},
       "the device /dev/a is given twice",
       {}},
      // Names, not port numbers, tell monitors apart: --all reads several devices as COM1.
      {"two devices read out as COM1",
       {{"/dev/ttyUSB0", 1, DeviceAt("/dev/ttyUSB0")}, {"/dev/ttyUSB1", 1, DeviceAt("/dev/ttyUSB1")}},
       "",
       {"/dev/ttyUSB0:1:/dev/ttyUSB0", "/dev/ttyUSB1:1:/dev/ttyUSB1"}},
      // A read-out takes COM1 to COM9; a port above them is read out as COM1 on its device.
      {"a port above COM9 on its device",
       {{"COM12", 12, DeviceAt("/dev/c")}, {"COM1", 1, DeviceAt("/dev/a")}},
       "",
       {"COM12:1:/dev/c", "COM1:1:/dev/a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<EnsembleMonitor> monitors = row.monitors;
    EXPECT_EQ(row.error, CheckEnsembleMonitors(monitors));
    if (*row.error == '\0') {
      EXPECT_EQ(row.checked, EnsembleMonitorTexts(monitors));
    }
  }
}
