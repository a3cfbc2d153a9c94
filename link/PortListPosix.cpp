// Serial ports on a POSIX system: the default device of each COM name, the list of ports present,
// and why a port present may not be opened.
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "PortList.h"
#include "PortNames.h"
#include "SerialDevice.h"

// "COMn" is /dev/ttyS<n-1>, the convention Wine follows too.
std::string DefaultPortPath(const std::string& name) {
  const int n = ComPortNumber(name);
  return n > 0 ? "/dev/ttyS" + std::to_string(n - 1) : name;
}

int DefaultComNumber(const std::string& path) {
  const std::string stem = "/dev/ttyS";
  if (path.compare(0, stem.size(), stem) != 0) return 0;
  const std::string digits = path.substr(stem.size());
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  // "/dev/ttyS01" is another device name, not a spelling of ttyS1.
  const int unit = std::stoi(digits);
  return std::to_string(unit) == digits ? unit + 1 : 0;
}

namespace {

// A device that is there but that this user may not read and write.
struct Denial {
  std::string group;         // the name (or number) of the group that owns it
  bool groupMayUse = false;  // members of that group may read and write it
  std::string description;   // owner, group and mode, as ls shows them
};

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// access() asks with the real user and groups, those of the person at the terminal.
bool PermissionDenied(const std::string& path, Denial& denial) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  if (access(path.c_str(), R_OK | W_OK) == 0 || errno != EACCES) return false;
  const struct group* entry = getgrgid(st.st_gid);
  denial.group = entry != nullptr ? entry->gr_name : std::to_string(st.st_gid);
  denial.groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
  denial.description = "owner " + UserName(st.st_uid) + ", group " + denial.group + ", mode " + mode;
  return true;
}

// A /dev/ttyS<n> node: the kernel makes one for every UART it has room for, hardware or not.
bool IsBuiltInUartNode(const std::string& path) {
  return path.rfind("/dev/ttyS", 0) == 0 && path.size() > 9 &&
         path.find_first_not_of("0123456789", 9) == std::string::npos;
}

}  // namespace

std::vector<PortEntry> ListSerialPorts(bool withDenied) {
  // Where serial devices show up: on-board and PCI ports, USB adapters (FTDI and the like, and
  // CDC ACM), ARM board UARTs, Bluetooth serial links, the stable names udev adds for USB
  // adapters, and the call-out devices of macOS.
  static const char* const kPatterns[] = {"/dev/ttyS*",   "/dev/ttyUSB*",        "/dev/ttyACM*", "/dev/ttyAMA*",
                                          "/dev/rfcomm*", "/dev/serial/by-id/*", "/dev/cu.*"};
  std::set<std::string> candidates;
  std::set<std::string> named;  // devices a COM name was set to
  for (int n = 1; n <= 9; ++n) {
    const std::string path = ResolvePortPath("COM" + std::to_string(n));
    candidates.insert(path);
    if (path != "/dev/ttyS" + std::to_string(n - 1)) named.insert(path);
  }
  for (const char* pattern : kPatterns) {
    glob_t found{};
    if (glob(pattern, 0, nullptr, &found) == 0)
      for (size_t i = 0; i < found.gl_pathc; ++i) candidates.insert(found.gl_pathv[i]);
    globfree(&found);
  }

  std::vector<PortEntry> ports;
  for (const std::string& path : candidates) {
    // A /dev/ttyS node exists for every UART the kernel has room for; only a port that opens
    // and reports its line settings is there.
    std::unique_ptr<SerialDevice> device = CreatePlatformSerialDevice();
    LineSettings settings;
    Denial denial;
    if (device->Open(path) && device->GetLineSettings(settings))
      ports.push_back({PortNameForPath(path), path});
    else if (withDenied && (named.count(path) != 0 || !IsBuiltInUartNode(path)) && PermissionDenied(path, denial))
      ports.push_back({PortNameForPath(path), path, true, denial.group});
  }
  SortPortEntries(ports);
  return ports;
}

std::string PortPermissionHint(const std::string& path) {
  Denial denial;
  if (!PermissionDenied(path, denial)) return std::string();
  if (!denial.groupMayUse) return "no permission to open " + path + " (" + denial.description + ")";
  return "no permission to open " + path + ", which belongs to the group " + denial.group +
         "; add yourself to it with \"sudo usermod -aG " + denial.group + " " + UserName(getuid()) +
         "\" and log in again";
}
