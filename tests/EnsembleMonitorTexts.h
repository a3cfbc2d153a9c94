#pragma once

#include <string>
#include <vector>

#include "EnsembleMembers.h"

// The monitors as "NAME:PORT:DEVICE" texts, for whole-table comparisons.
inline std::vector<std::string> EnsembleMonitorTexts(const std::vector<EnsembleMonitor>& monitors) {
  std::vector<std::string> texts;
  texts.reserve(monitors.size());
  for (const EnsembleMonitor& m : monitors) texts.push_back(m.name + ":" + std::to_string(m.port) + ":" + m.device);
  return texts;
}
