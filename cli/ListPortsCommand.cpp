#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "PortList.h"

int ListPortsCommand() {
  // Ports this user may not open are listed too, marked, rather than left out without a word.
  const std::vector<PortEntry> ports = ListSerialPorts(true);
  for (const PortEntry& p : ports) {
    const std::string mark = p.denied ? "  (no permission: group " + p.group + ")" : "";
    if (p.comName.empty())
      std::printf("%s%s\n", p.path.c_str(), mark.c_str());
    else
      std::printf("%s  %s%s\n", p.comName.c_str(), p.path.c_str(), mark.c_str());
  }
  if (ports.empty()) std::fputs("veltrask-cli: no serial port found\n", stderr);
  return kExitDone;
}
