#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "Json.h"
#include "PortList.h"

namespace {

JsonValue TextOrNull(const std::string& text) { return text.empty() ? JsonValue() : JsonValue::String(text); }

std::string PortsJson(const std::vector<PortEntry>& ports) {
  JsonValue list;
  list.type = JsonValue::Type::Array;
  for (const PortEntry& p : ports) {
    JsonValue port;
    port.Set("comName", TextOrNull(p.comName));
    port.Set("device", JsonValue::String(p.path));
    port.Set("stableName", TextOrNull(p.stableName));
    port.Set("friendlyName", TextOrNull(p.usb.friendlyName));
    JsonValue usb;
    if (!p.usb.vendorId.empty()) {
      usb.Set("vendorId", JsonValue::String(p.usb.vendorId));
      usb.Set("productId", JsonValue::String(p.usb.productId));
      usb.Set("manufacturer", TextOrNull(p.usb.manufacturer));
      usb.Set("product", TextOrNull(p.usb.product));
      usb.Set("serialNumber", TextOrNull(p.usb.serial));
    }
    port.Set("usb", usb);
    port.Set("noPermissionGroup", p.denied ? JsonValue::String(p.group) : JsonValue());
    list.items.push_back(port);
  }
  JsonValue doc;
  doc.Set("ports", list);
  return WriteJson(doc) + "\n";
}

}  // namespace

int ListPortsCommand(bool json) {
  // Ports this user may not open are listed too, marked, rather than left out without a word.
  const std::vector<PortEntry> ports = ListSerialPorts(true);
  if (json) {
    std::fputs(PortsJson(ports).c_str(), stdout);
    return kExitDone;
  }
  for (const PortEntry& p : ports) {
    std::string line = p.comName.empty() ? p.path : p.comName + "  " + p.path;
    if (p.usb.Known()) line += "  " + p.usb.Description();
    if (p.denied) line += "  (no permission: group " + p.group + ")";
    std::printf("%s\n", line.c_str());
    // The name a script should use: it stays with the adapter (by-id) or its socket (by-path).
    if (!p.stableName.empty()) std::printf("    %s\n", p.stableName.c_str());
  }
  if (ports.empty()) std::fputs("veltrask-cli: no serial port found\n", stderr);
  return kExitDone;
}
