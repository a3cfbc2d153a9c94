#include "PortNames.h"

std::string ComNameOfPath(const std::string& path, const std::vector<NamedPort>& named) {
  int best = 0;
  bool ownNameElsewhere = false;
  const int own = ComNumberOfPath(path);
  for (const NamedPort& entry : named) {
    const int n = ComPortNumber(entry.name);
    if (n > 0 && n == own) ownNameElsewhere = true;
    if (n > 0 && !entry.address.IsNetwork() && entry.address.DevicePath() == path && (best == 0 || n < best)) best = n;
  }
  // The name whose own path this is, unless it is given elsewhere.
  if (own > 0 && !ownNameElsewhere && (best == 0 || own < best)) best = own;
  return best > 0 ? ComPortName(best) : std::string();
}
