/*
 * Orders port entries and puts a USB adapter's details on one line, leaving out the empty ones.
 */
#include "PortList.h"

#include <algorithm>
#include <tuple>

#include "PortNames.h"

void SortPortEntries(std::vector<PortEntry>& ports) {
  // false sorts before true, so ports with a COM name come first; comparing numbers puts COM2
  // before COM10.
  auto key = [](const PortEntry& p) { return std::make_tuple(p.comName.empty(), ComPortNumber(p.comName), p.path); };
  std::sort(ports.begin(), ports.end(), [&](const PortEntry& a, const PortEntry& b) { return key(a) < key(b); });
}

std::string UsbAdapter::Description() const {
  std::string text = vendorId.empty() ? std::string() : vendorId + ":" + productId;
  for (const std::string* s : {&manufacturer, &product, &friendlyName})
    if (!s->empty()) text += (text.empty() ? "" : " ") + *s;
  if (!serial.empty()) text += (text.empty() ? "serial " : ", serial ") + serial;
  return text;
}
