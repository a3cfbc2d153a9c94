// A log in the writer's layout for the benches that need folders of many monitors.
#pragma once

#include <string>

#include "Names.h"
#include "ParameterFormat.h"

namespace bench {

// Volume `volume`; the other rows as a healthy monitor has them.
inline std::string Log(int serial, int volume) {
  std::string log = "Orv Monitor Configuration:\r\n\r\n";
  log += "Type:                Orv L50\r\nName:                L Front\r\n";
  log += "Serial No.:          " + std::to_string(serial) + "\r\n";
  log += "FPGA Ver.:           1.0\r\nBOOT Ver.:           1.2\r\nAPPL Ver.:           1.5\r\n";
  log += "TEST Ver.:           3.0\r\n\r\nGlobal parameters:\r\n \r\n";
  for (int row = 0; row < kParameterCount; ++row) {
    if (row == 16) log += " \r\nLocal parameters:\r\n \r\n";
    log += ParameterLine(row, row == 0 ? volume : row * 3) + "\r\n";
  }
  return log;
}

}  // namespace bench
