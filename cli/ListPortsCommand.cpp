#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "Commands.h"

#include "EnsembleJson.h"
#include "PortList.h"
#include "ReadoutDocument.h"

namespace {

using Json = nlohmann::ordered_json;

std::string PortsJson(const std::vector<PortEntry>& ports) {
  Json list = Json::array();
  for (const PortEntry& p : ports) {
    Json port = {{"comName", JsonOfTextOrNull(p.comName)}, {kDeviceKey, JsonOfBytes(p.path)}};
    const Json adapter = AdapterJson(p.stableName, p.usb);
    for (const auto& [key, value] : adapter.items()) port[key] = value;
    port["noPermissionGroup"] = p.denied ? JsonOfBytes(p.group) : Json();
    list.push_back(std::move(port));
  }
  return DocumentText(Json{{"ports", std::move(list)}});
}

}  // namespace

int ListPortsCommand(bool json, const std::vector<NamedPort>& named) {
  // Ports this user may not open are listed too, marked, rather than left out without a word.
  const std::vector<PortEntry> ports = ListSerialPorts(true, SystemRoots(), named);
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
