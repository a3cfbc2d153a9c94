#include "PortList.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AsUser.h"
#include "EnsembleMembers.h"
#include "TempFolder.h"

namespace {

TEST(UsbAdapterTest, Description) {
  struct Case {
    const char* label;
    UsbAdapter usb;
    const char* text;
  };
  const Case cases[] = {
      {"every string",
       {"0403", "6001", "FTDI", "FT232R USB UART", "A6008isP"},
       "0403:6001 FTDI FT232R USB UART, serial A6008isP"},
      {"no strings at all", {"067b", "2303", "", "", ""}, "067b:2303"},
      {"a serial number only", {"1a86", "7523", "", "", "0001"}, "1a86:7523, serial 0001"},
      {"a Windows friendly name",
       {"0403", "6001", "FTDI", "", "", "USB Serial Port (COM4)"},
       "0403:6001 FTDI USB Serial Port (COM4)"},
      {"a friendly name of a port with no USB behind it",
       {"", "", "", "", "", "Communications Port (COM1)"},
       "Communications Port (COM1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.usb.Description(), c.text);
  }
}

#ifndef _WIN32

namespace fs = std::filesystem;

// A /dev and /sys of the shape Linux gives them, with the adapters a test plugs in.
class FakeSystem {
 public:
  FakeSystem() {
    m_roots.dev = (m_folder.Path() / "dev").string();
    m_roots.sys = (m_folder.Path() / "sys").string();
    fs::create_directories(m_roots.dev);
    fs::create_directories(fs::path(m_roots.sys) / "class" / "tty");
  }
  const SystemRoots& Roots() const { return m_roots; }

  // A USB device at hub port `usbPort` with the tty `tty` on its first interface: usb-serial
  // drivers hang the tty below the interface, CDC ACM makes the interface the tty's device.
  // Empty strings are attributes the adapter does not have.
  void PlugUsb(const std::string& tty, const std::string& usbPort, const UsbAdapter& usb, bool acm = false) {
    const fs::path device = fs::path(m_roots.sys) / "devices/pci0000:00/0000:00:04.0/usb1" / ("1-" + usbPort);
    const fs::path interface = device / ("1-" + usbPort + ":1.0");
    fs::create_directories(interface / tty);
    Write(device / "idVendor", usb.vendorId);
    Write(device / "idProduct", usb.productId);
    if (!usb.manufacturer.empty()) Write(device / "manufacturer", usb.manufacturer);
    if (!usb.product.empty()) Write(device / "product", usb.product);
    if (!usb.serial.empty()) Write(device / "serial", usb.serial);
    AddTty(tty, acm ? interface : interface / tty);
  }
  // A tty whose device is no USB device, as the 8250 driver makes for every UART slot.
  void AddUart(const std::string& tty) {
    const fs::path device = fs::path(m_roots.sys) / "devices/platform/serial8250" / tty;
    fs::create_directories(device);
    AddTty(tty, device);
  }
  // A link in /dev/serial/<kind>/, relative as udev makes it (replacing one of that name).
  void Link(const std::string& kind, const std::string& name, const std::string& tty) {
    fs::create_directories(fs::path(m_roots.dev) / "serial" / kind);
    fs::remove(fs::path(m_roots.dev) / "serial" / kind / name);
    fs::create_symlink("../../" + tty, fs::path(m_roots.dev) / "serial" / kind / name);
  }
  void RemoveLink(const std::string& kind, const std::string& name) {
    fs::remove(fs::path(m_roots.dev) / "serial" / kind / name);
  }
  void Unplug(const std::string& tty) { fs::remove(fs::path(m_roots.dev) / tty); }

 private:
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
  void AddTty(const std::string& tty, const fs::path& device) {
    const fs::path entry = fs::path(m_roots.sys) / "class" / "tty" / tty;
    fs::create_directories(entry);
    fs::create_symlink(fs::relative(device, entry), entry / "device");
    std::ofstream(fs::path(m_roots.dev) / tty);  // the node; opening it is no part of a description
  }

  TempFolder m_folder;
  SystemRoots m_roots;
};

const UsbAdapter kFtdi{"0403", "6001", "FTDI", "FT232R USB UART", "A6008isP"};
const char kFtdiById[] = "usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
const char kFtdiByPath[] = "pci-0000:00:04.0-usb-0:1:1.0-port0";

TEST(DescribePortTest, StableNameAndAdapter) {
  FakeSystem sys;
  sys.PlugUsb("ttyUSB0", "1", kFtdi);
  sys.Link("by-id", kFtdiById, "ttyUSB0");
  sys.Link("by-path", kFtdiByPath, "ttyUSB0");
  // Two adapters of one identity, without serial numbers: udev gives them one by-id name, which
  // the last one plugged in takes; by-path tells them apart.
  sys.PlugUsb("ttyUSB1", "2", {"1a86", "7523", "", "USB Serial", ""});
  sys.PlugUsb("ttyUSB2", "3", {"1a86", "7523", "", "USB Serial", ""});
  sys.Link("by-id", "usb-1a86_USB_Serial-if00-port0", "ttyUSB2");
  sys.Link("by-path", "pci-0000:00:04.0-usb-0:2:1.0-port0", "ttyUSB1");
  sys.Link("by-path", "pci-0000:00:04.0-usb-0:3:1.0-port0", "ttyUSB2");
  sys.PlugUsb("ttyACM0", "4", {"2341", "0043", "Arduino (www.arduino.cc)", "", "85736323838351F0F1A1"}, true);
  sys.AddUart("ttyS0");

  struct Case {
    const char* label;
    std::string path;
    std::string stableName;
    std::string description;
  };
  const std::string ftdi = "0403:6001 FTDI FT232R USB UART, serial A6008isP";
  const Case cases[] = {
      {"an FTDI adapter by its kernel name", "/dev/ttyUSB0", std::string("/dev/serial/by-id/") + kFtdiById, ftdi},
      {"the same by its by-id name", std::string("/dev/serial/by-id/") + kFtdiById,
       std::string("/dev/serial/by-id/") + kFtdiById, ftdi},
      {"the same by its by-path name", std::string("/dev/serial/by-path/") + kFtdiByPath,
       std::string("/dev/serial/by-id/") + kFtdiById, ftdi},
      {"the twin without the by-id name keeps its by-path name", "/dev/ttyUSB1",
       "/dev/serial/by-path/pci-0000:00:04.0-usb-0:2:1.0-port0", "1a86:7523 USB Serial"},
      {"the twin with it", "/dev/ttyUSB2", "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "1a86:7523 USB Serial"},
      {"a CDC ACM device: the interface is the tty's device", "/dev/ttyACM0", "",
       "2341:0043 Arduino (www.arduino.cc), serial 85736323838351F0F1A1"},
      {"an on-board UART", "/dev/ttyS0", "", ""},
      {"no such device", "/dev/ttyUSB9", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string stable = "left over";
    UsbAdapter usb{"ffff", "ffff", "left", "over", "x"};
    DescribePort(c.path, stable, usb, sys.Roots());
    EXPECT_EQ(stable, c.stableName);
    EXPECT_EQ(usb.Description(), c.description);
  }
}

TEST(DescribePortTest, MissingDeviceNamesTheAdaptersThere) {
  FakeSystem sys;
  sys.PlugUsb("ttyUSB1", "1", kFtdi);
  sys.Link("by-id", kFtdiById, "ttyUSB1");
  sys.PlugUsb("ttyUSB2", "2", {"1a86", "7523", "", "", ""});
  const std::string byId = std::string("/dev/serial/by-id/") + kFtdiById;

  // The kernel gave the re-plugged adapter the next number: the hint shows where it is now.
  EXPECT_EQ(PortMissingHint("/dev/ttyUSB0", sys.Roots()),
            "/dev/ttyUSB0 is not there; the USB serial adapters plugged in now:\n"
            "  /dev/ttyUSB1  0403:6001 FTDI FT232R USB UART, serial A6008isP\n"
            "    " +
                byId +
                "\n"
                "  /dev/ttyUSB2  1a86:7523");
  EXPECT_EQ(PortMissingHint("/dev/ttyUSB1", sys.Roots()), "") << "the device is there";
  EXPECT_EQ(PortMissingHint(byId, sys.Roots()), "") << "the link ends at a device";

  sys.Unplug("ttyUSB1");
  sys.Unplug("ttyUSB2");
  EXPECT_EQ(PortMissingHint(byId, sys.Roots()),
            byId + " is not there: the adapter it names is unplugged; no USB serial adapter is plugged in");
}

// udev may give one device several by-id names; the stable name is the first by name, whatever
// order the folder lists them in (they are made here out of order).
// Several devices, so that no folder order gives every first name by chance.
TEST(DescribePortTest, SeveralLinksToOneDevice) {
  FakeSystem sys;
  for (int n = 0; n < 8; ++n) {
    const std::string tty = "ttyUSB" + std::to_string(n);
    sys.PlugUsb(tty, std::to_string(n + 1), kFtdi);
    for (const char* name : {"-b", "-a", "-c"}) sys.Link("by-id", "usb-" + std::to_string(n) + name, tty);
  }
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    std::string stable;
    UsbAdapter usb;
    DescribePort("/dev/ttyUSB" + std::to_string(n), stable, usb, sys.Roots());
    EXPECT_EQ(stable, "/dev/serial/by-id/usb-" + std::to_string(n) + "-a");
  }
}

// A pseudo-terminal's far end, which a test links into a /dev tree of its own as a serial port;
// closed with it.
class PtyEnd {
 public:
  explicit PtyEnd(mode_t mode) : m_master(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0 && ptsname(m_master) != nullptr) {
      m_path = ptsname(m_master);
      chmod(m_path.c_str(), mode);
    }
  }
  ~PtyEnd() {
    if (m_master >= 0) close(m_master);
  }
  const std::string& Path() const { return m_path; }

 private:
  int m_master;
  std::string m_path;
};

// What the list holds: a port that opens and has line settings; a denied adapter when asked
// for. Not a device without line settings, nor a denied ttyS node (the kernel makes one for
// every UART slot, hardware or not).
TEST(ListSerialPortsTest, PortsThatAreThere) {
  TempFolder folder;
  SystemRoots roots;
  roots.dev = (folder.Path() / "dev").string();
  roots.sys = (folder.Path() / "sys").string();
  fs::create_directories(roots.dev);
  const PtyEnd open(0666), denied(0);
  ASSERT_FALSE(open.Path().empty());
  ASSERT_FALSE(denied.Path().empty());
  fs::create_symlink(open.Path(), roots.dev + "/ttyUSB1");
  fs::create_symlink(denied.Path(), roots.dev + "/ttyUSB0");
  fs::create_symlink(denied.Path(), roots.dev + "/ttyS7");
  fs::create_symlink("/dev/null", roots.dev + "/ttyUSB3");  // opens, but is no terminal
  for (const bool withDenied : {false, true}) {
    SCOPED_TRACE(withDenied ? "with denied ports" : "without");
    const std::string expected =
        withDenied ? roots.dev + "/ttyUSB0 denied\n" + roots.dev + "/ttyUSB1\n" : roots.dev + "/ttyUSB1\n";
    // The denial binds only a user whom permission bits bind.
    const std::optional<bool> listed = AsUser({folder.Path()}, [&]() -> std::optional<bool> {
      std::string text;
      for (const PortEntry& p : ListSerialPorts(withDenied, roots))
        if (p.path.rfind(roots.dev, 0) == 0) text += p.path + (p.denied ? " denied" : "") + "\n";
      if (text != expected) std::fprintf(stderr, "listed:\n%s", text.c_str());
      return text == expected;
    });
    EXPECT_EQ(listed, std::optional<bool>(true));
  }
}

// A set names each monitor's adapter, and where it went when its device is gone.
TEST(DescribePortTest, EnsembleMemberAdapterWhereabouts) {
  FakeSystem sys;
  sys.PlugUsb("ttyUSB0", "1", kFtdi);
  sys.Link("by-id", kFtdiById, "ttyUSB0");
  sys.AddUart("ttyS0");
  const std::string byId = std::string("/dev/serial/by-id/") + kFtdiById;
  std::vector<EnsembleMonitor> monitors(2);
  monitors[0].name = "COM3";
  monitors[0].port = 3;
  monitors[0].device = PortAddress::OfDevice("/dev/ttyUSB0");
  monitors[1].name = "COM1";
  monitors[1].device = PortAddress::OfDevice("/dev/ttyS0");
  DescribeAdapters(monitors, sys.Roots());
  EXPECT_EQ(monitors[0].stableName, byId);
  EXPECT_EQ(monitors[0].usb.Description(), "0403:6001 FTDI FT232R USB UART, serial A6008isP");
  EXPECT_EQ(AdapterWhereabouts(monitors[0], sys.Roots()), "") << "the device is there";
  EXPECT_EQ(monitors[1].stableName, "");
  EXPECT_FALSE(monitors[1].usb.Known());

  // Unplugged and plugged in again while something held ttyUSB0: the kernel gives it ttyUSB1.
  sys.Unplug("ttyUSB0");
  sys.PlugUsb("ttyUSB1", "1", kFtdi);
  sys.Link("by-id", kFtdiById, "ttyUSB1");
  EXPECT_EQ(AdapterWhereabouts(monitors[0], sys.Roots()),
            "/dev/ttyUSB0 is not there; its stable name finds its adapter at /dev/ttyUSB1 now");

  sys.Unplug("ttyUSB1");
  sys.RemoveLink("by-id", kFtdiById);
  EXPECT_EQ(AdapterWhereabouts(monitors[0], sys.Roots()), "/dev/ttyUSB0 is not there; its adapter is unplugged");
  sys.Unplug("ttyS0");
  EXPECT_EQ(AdapterWhereabouts(monitors[1], sys.Roots()), "") << "no adapter to tell of";
}

#endif

}  // namespace
