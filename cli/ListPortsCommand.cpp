#include <cstdio>
#include <vector>

#include "Commands.h"
#include "PortList.h"

int ListPortsCommand() {
  const std::vector<PortEntry> ports = ListSerialPorts();
  for (const PortEntry& p : ports) {
    if (p.comName.empty())
      std::printf("%s\n", p.path.c_str());
    else
      std::printf("%s  %s\n", p.comName.c_str(), p.path.c_str());
  }
  if (ports.empty()) std::fputs("veltrask-cli: no serial port found\n", stderr);
  return kExitDone;
}
