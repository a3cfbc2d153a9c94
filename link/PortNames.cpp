#include "PortNames.h"

#include <cctype>
#include <map>

namespace {

std::map<std::string, std::string>& Table() {
  static std::map<std::string, std::string> table;
  return table;
}

#ifndef _WIN32
// "COMn" with n a decimal number of 1 or more, or 0 when the name has another form.
int ComNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return 0;
  int n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}
#endif

}  // namespace

void SetPortPath(const std::string& name, const std::string& path) { Table()[name] = path; }

void ClearPortPaths() { Table().clear(); }

std::string ResolvePortPath(const std::string& name) {
  auto it = Table().find(name);
  if (it != Table().end()) return it->second;
#ifdef _WIN32
  return name;
#else
  int n = ComNumber(name);
  return n > 0 ? "/dev/ttyS" + std::to_string(n - 1) : name;
#endif
}
