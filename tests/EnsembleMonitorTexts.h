#pragma once

#include <optional>
#include <string>
#include <vector>

#include "EnsembleMembers.h"

// A monitor's device given as a path; none for "".
inline std::optional<PortAddress> DeviceAt(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return PortAddress::OfDevice(path);
}

// The monitors as "NAME:PORT:DEVICE" texts, for whole-table comparisons.
inline std::vector<std::string> EnsembleMonitorTexts(const std::vector<EnsembleMonitor>& monitors) {
  std::vector<std::string> texts;
  texts.reserve(monitors.size());
  for (const EnsembleMonitor& m : monitors)
    texts.push_back(m.name + ":" + std::to_string(m.port) + ":" + (m.device ? m.device->Text() : std::string()));
  return texts;
}
