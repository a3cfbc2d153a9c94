#include "PortNames.h"

#include <cctype>
#include <map>

namespace {

std::map<std::string, std::string>& Table() {
  static std::map<std::string, std::string> table;
  return table;
}

// The value of a text of decimal digits, or -1 when it is empty, holds anything else or is
// far beyond any port number.
int DecimalNumber(const std::string& digits) {
  if (digits.empty()) return -1;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 100000) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

int ComPortNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  const int n = DecimalNumber(name.substr(3));
  return n > 0 ? n : 0;
}

void SetPortPath(const std::string& name, const std::string& path) { Table()[name] = path; }

void ClearPortPaths() { Table().clear(); }

std::string ResolvePortPath(const std::string& name) {
  auto it = Table().find(name);
  return it != Table().end() ? it->second : DefaultPortPath(name);
}

std::string PortNameForPath(const std::string& path) {
  int best = 0;
  for (const auto& [name, target] : Table()) {
    const int n = ComPortNumber(name);
    if (n > 0 && target == path && (best == 0 || n < best)) best = n;
  }
  // The name whose default is this path, unless the table sends that name elsewhere.
  const int own = DefaultComNumber(path);
  const bool isDefault = own > 0 && Table().count("COM" + std::to_string(own)) == 0;
  if (isDefault && (best == 0 || own < best)) best = own;
  return best > 0 ? "COM" + std::to_string(best) : std::string();
}
