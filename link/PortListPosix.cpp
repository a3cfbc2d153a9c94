// Serial ports on a POSIX system: the default device of each COM name, the list of ports present,
// and why a port present may not be opened.
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "PortList.h"
#include "PortNames.h"
#include "SerialDevice.h"

// "COMn" is /dev/ttyS<n-1>, the convention Wine follows too.
std::string ComPortPath(int number) { return "/dev/ttyS" + std::to_string(number - 1); }

std::string ComDevicePath(int number) { return ComPortPath(number); }

int ComNumberOfPath(const std::string& path) {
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

namespace fs = std::filesystem;

// A path of the system's /dev in the tree `roots` names, and back.
fs::path InTree(const std::string& path, const SystemRoots& roots) {
  return path.rfind("/dev/", 0) == 0 ? fs::path(roots.dev + path.substr(4)) : fs::path(path);
}
std::string OutOfTree(const fs::path& path, const SystemRoots& roots) {
  const std::string text = path.string();
  return text.rfind(roots.dev + "/", 0) == 0 ? "/dev" + text.substr(roots.dev.size()) : text;
}

// The device a path ends at after its links; empty when it ends nowhere.
fs::path DeviceOf(const fs::path& path) {
  std::error_code ec;
  fs::path device = fs::canonical(path, ec);
  return ec ? fs::path() : device;
}

// A sysfs attribute without its line end; empty when there is none.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The USB device above a tty in sysfs: the first folder on the way up with a vendor id. A
// usb-serial tty hangs below its interface, a CDC ACM tty is the interface's child itself.
UsbAdapter UsbAdapterOf(const std::string& kernelName, const SystemRoots& roots) {
  UsbAdapter usb;
  fs::path at = DeviceOf(fs::path(roots.sys) / "class" / "tty" / kernelName / "device");
  const fs::path top = DeviceOf(roots.sys);
  if (at.empty() || top.empty()) return usb;
  for (; at != top && at.has_relative_path() && at != at.parent_path(); at = at.parent_path()) {
    std::error_code ec;
    if (!fs::exists(at / "idVendor", ec)) continue;
    usb.vendorId = Attribute(at / "idVendor");
    usb.productId = Attribute(at / "idProduct");
    usb.manufacturer = Attribute(at / "manufacturer");
    usb.product = Attribute(at / "product");
    usb.serial = Attribute(at / "serial");
    break;
  }
  return usb;
}

// The links udev keeps in a folder of /dev/serial that end at `device`, sorted.
std::vector<fs::path> LinksTo(const fs::path& device, const fs::path& folder) {
  std::vector<fs::path> links;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (DeviceOf(it->path()) == device) links.push_back(it->path());
  std::sort(links.begin(), links.end());
  return links;
}

std::string StableNameOf(const fs::path& device, const SystemRoots& roots) {
  for (const char* kind : {"by-id", "by-path"}) {
    const std::vector<fs::path> links = LinksTo(device, fs::path(roots.dev) / "serial" / kind);
    if (!links.empty()) return OutOfTree(links.front(), roots);
  }
  return std::string();
}

}  // namespace

void DescribePort(const std::string& path, std::string& stableName, UsbAdapter& usb, const SystemRoots& roots) {
  stableName.clear();
  usb = UsbAdapter();
  const fs::path device = DeviceOf(InTree(path, roots));
  if (device.empty()) return;
  stableName = StableNameOf(device, roots);
  usb = UsbAdapterOf(device.filename().string(), roots);
}

std::string PortDeviceNow(const std::string& path, const SystemRoots& roots) {
  const fs::path device = DeviceOf(InTree(path, roots));
  return device.empty() ? std::string() : OutOfTree(device, roots);
}

std::string PortMissingHint(const std::string& path, const SystemRoots& roots) {
  const fs::path given = InTree(path, roots);
  std::error_code ec;
  if (fs::exists(given, ec) || ec) return std::string();
  std::string hint = path + " is not there";
  // A by-id name is the adapter's own name: that adapter is unplugged.
  if (path.rfind("/dev/serial/", 0) == 0) hint += ": the adapter it names is unplugged";
  // Where the adapter went: every USB serial device present, by the names that stay with it.
  std::vector<std::string> present;
  for (const char* pattern : {"/ttyUSB*", "/ttyACM*"}) {
    glob_t found{};
    if (glob((roots.dev + pattern).c_str(), 0, nullptr, &found) == 0)
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        const std::string device = OutOfTree(found.gl_pathv[i], roots);
        std::string stable;
        UsbAdapter usb;
        DescribePort(device, stable, usb, roots);
        std::string line = "  " + device;
        if (usb.Known()) line += "  " + usb.Description();
        if (!stable.empty()) line += "\n    " + stable;
        present.push_back(line);
      }
    globfree(&found);
  }
  if (present.empty()) return hint + "; no USB serial adapter is plugged in";
  hint += "; the USB serial adapters plugged in now:";
  for (const std::string& line : present) hint += "\n" + line;
  return hint;
}
// A COM name may stand for another device than its default here, so the set names the device.
std::optional<PortAddress> DeviceOfListedPort(const PortEntry& port, bool /*underOwnName*/) {
  return PortAddress::OfDevice(port.path);
}

std::vector<PortEntry> ListSerialPorts(bool withDenied, const SystemRoots& roots, const std::vector<NamedPort>& named) {
  // Where serial devices show up: on-board and PCI ports, USB adapters (FTDI and the like, and
  // CDC ACM), ARM board UARTs, Bluetooth serial links, and the call-out devices of macOS. The
  // stable names udev adds for USB adapters are shown with their devices.
  static const char* const kPatterns[] = {"/ttyS*", "/ttyUSB*", "/ttyACM*", "/ttyAMA*", "/rfcomm*", "/cu.*"};
  std::set<std::string> candidates;
  std::set<std::string> namedPaths;  // devices a COM name was given to
  for (int n = 1; n <= kMaxComPort; ++n) {
    PortAddress address = PortAddress::OfComNumber(n);
    for (const NamedPort& entry : named)
      if (entry.name == ComPortName(n)) address = entry.address;
    // A network server cannot be listed as a port present.
    if (address.IsNetwork()) continue;
    const std::string path = address.DevicePath();
    candidates.insert(path);
    if (path != ComPortPath(n)) namedPaths.insert(path);
  }
  for (const char* pattern : kPatterns) {
    glob_t found{};
    if (glob((roots.dev + pattern).c_str(), 0, nullptr, &found) == 0)
      for (size_t i = 0; i < found.gl_pathc; ++i) candidates.insert(found.gl_pathv[i]);
    globfree(&found);
  }

  // A device a COM name is set to, maybe by a stable name, is not listed again by its own.
  std::set<fs::path> namedDevices;
  for (const std::string& path : namedPaths) namedDevices.insert(DeviceOf(path));
  namedDevices.erase(fs::path());

  std::vector<PortEntry> ports;
  for (const std::string& path : candidates) {
    if (namedPaths.count(path) == 0 && namedDevices.count(DeviceOf(path)) != 0) continue;
    // A /dev/ttyS node exists for every UART the kernel has room for; only a port that opens
    // and reports its line settings is there.
    std::unique_ptr<SerialDevice> device = LocalSerialDevice(path);
    LineSettings settings;
    Denial denial;
    if (device->Open() && device->GetLineSettings(settings))
      ports.push_back({ComNameOfPath(path, named), path});
    else if (withDenied && (namedPaths.count(path) != 0 || !IsBuiltInUartNode(OutOfTree(path, roots))) &&
             PermissionDenied(path, denial))
      ports.push_back({ComNameOfPath(path, named), path, true, denial.group});
  }
  for (PortEntry& p : ports) DescribePort(p.path, p.stableName, p.usb, roots);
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
