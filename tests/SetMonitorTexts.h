#pragma once

#include <string>
#include <vector>

#include "SetMembers.h"

// The monitors as "NAME:PORT:DEVICE" texts, for whole-table comparisons.
inline std::vector<std::string> SetMonitorTexts(const std::vector<SetMonitor>& monitors) {
  std::vector<std::string> texts;
  texts.reserve(monitors.size());
  for (const SetMonitor& m : monitors) texts.push_back(m.name + ":" + std::to_string(m.port) + ":" + m.device);
  return texts;
}
