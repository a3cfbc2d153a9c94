#include "PortNames.h"

#include <map>

namespace {

std::map<std::string, PortAddress>& Table() {
  static std::map<std::string, PortAddress> table;
  return table;
}

// What a name stands for without an entry.
PortAddress OwnAddress(const std::string& name) {
  const int n = ComPortNumber(name);
  return n > 0 ? PortAddress::OfComNumber(n) : PortAddress::OfDevice(name);
}

}  // namespace

std::string PathOfAddress(const PortAddress& address) {
  switch (address.Kind()) {
    case PortKind::ComName:
      return DefaultPortPath(address.Path());
    case PortKind::Device:
      return address.Path();
    case PortKind::RawTcp:
    case PortKind::Rfc2217:
      break;
  }
  return address.Text();
}

void SetPortAddress(const std::string& name, const PortAddress& address) { Table()[name] = address; }

PortAddress ResolvePortAddress(const std::string& name) {
  auto it = Table().find(name);
  return it != Table().end() ? it->second : OwnAddress(name);
}

void SetPortPath(const std::string& name, const std::string& path) {
  SetPortAddress(name, PortAddress::OfDevice(path));
}

void ClearPortPaths() { Table().clear(); }

std::string ResolvePortPath(const std::string& name) { return PathOfAddress(ResolvePortAddress(name)); }

std::string PortNameForPath(const std::string& path) {
  int best = 0;
  for (const auto& [name, target] : Table()) {
    const int n = ComPortNumber(name);
    if (n > 0 && !target.IsNetwork() && PathOfAddress(target) == path && (best == 0 || n < best)) best = n;
  }
  // The name whose default is this path, unless the table sends that name elsewhere.
  const int own = DefaultComNumber(path);
  const bool isDefault = own > 0 && Table().count(ComPortName(own)) == 0;
  if (isDefault && (best == 0 || own < best)) best = own;
  return best > 0 ? ComPortName(best) : std::string();
}
