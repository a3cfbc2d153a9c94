// The Win32 backend on a real COM port, through SerialPort. scripts/wine-device-test runs it
// under Wine with the port mapped to a pseudo-terminal served by pty-peer:
//   VELTRASK_TEST_PORT     a port that pty-peer answers (e.g. COM5)
//   VELTRASK_MISSING_PORT  a port name with no device behind it (e.g. COM8)
// Times are real, so their bounds are generous.
//
// Run as `veltrask_device_tests --try-open NAME` it opens NAME once and exits with 0 when the
// port opened, 1 when it "did not exist", 2 on any other text: the other process of the
// exclusivity test.

#include <windows.h>
// windows.h first: setupapi.h builds on it.
#include <setupapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PortList.h"
#include "SerialPort.h"

namespace {

using Bytes = std::vector<unsigned char>;
using SteadyClock = std::chrono::steady_clock;

int64_t MsSince(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

int TryOpen(const char* name) {
  SerialPort port;
  port.Open(name);
  if (port.ErrorText().empty()) return 0;
  return port.ErrorText() == std::string(name) + " did not exist" ? 1 : 2;
}

// Runs this program again with --try-open `name`; its exit code, or -1 when it did not run.
int TryOpenInOtherProcess(const std::string& name) {
  char exe[MAX_PATH];
  if (GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return -1;
  std::string commandLine = "\"" + std::string(exe) + "\" --try-open " + name;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(exe, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

class SerialDeviceWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_port = Env("VELTRASK_TEST_PORT");
    m_missing = Env("VELTRASK_MISSING_PORT");
    ASSERT_FALSE(m_port.empty() || m_missing.empty())
        << "run by scripts/wine-device-test, which sets VELTRASK_TEST_PORT and VELTRASK_MISSING_PORT";
    ASSERT_LT(m_port.size(), sizeof g_portName);
    std::strcpy(g_portName, m_port.c_str());
  }
  void TearDown() override { std::strcpy(g_portName, "COM1"); }

  std::string m_port;
  std::string m_missing;
};

TEST_F(SerialDeviceWin32Test, ShortReplyEndsItsReadHalfASecondAfterItsLastByte) {
  SerialPort port;
  port.Open(g_portName);
  ASSERT_EQ(port.ErrorText(), "");
  unsigned char command[] = {'&', 'H', '\n'};
  ASSERT_TRUE(port.Write(command, sizeof command));

  // The peer answers about 20 ms after the command, then stays silent.
  unsigned char reply[40];
  std::memset(reply, 0, sizeof reply);
  const auto start = SteadyClock::now();
  EXPECT_TRUE(port.Read(reply, sizeof reply));
  const int64_t took = MsSince(start);
  EXPECT_EQ(port.ErrorText(), "");
  EXPECT_STREQ(reinterpret_cast<char*>(reply), ">TEST\r\n");
  EXPECT_EQ(port.LastReadCount(), 7u);
  EXPECT_GE(took, 480);
  EXPECT_LE(took, 1100);
  std::printf("reply read ended after %lld ms\n", static_cast<long long>(took));
}

TEST_F(SerialDeviceWin32Test, SilentReadEndsAfterTheTotalLimit) {
  SerialPort port;
  port.Open(g_portName);
  ASSERT_EQ(port.ErrorText(), "");

  unsigned char reply[40];
  const auto start = SteadyClock::now();
  EXPECT_FALSE(port.Read(reply, sizeof reply));
  const int64_t took = MsSince(start);
  EXPECT_EQ(port.ErrorText(), "No answer from port " + m_port);
  EXPECT_GE(took, 4030);  // 4000 + 1 ms for each of the 40 bytes asked for
  EXPECT_LE(took, 4700);
  std::printf("silent read ended after %lld ms\n", static_cast<long long>(took));
}

// Fast mode reads in short steps, since a Windows read time-out cannot end a read on a given
// byte: a read ends with its reply, a switch probe's window ends a silent one, and a reply left on
// the line is dropped before the next command.
TEST_F(SerialDeviceWin32Test, FastReadsEndWithTheReplyOrTheWindow) {
  FastMode fast;
  fast.on = true;
  SetFastMode(fast);
  SerialPort port;
  port.Open(g_portName);
  ASSERT_EQ(port.ErrorText(), "");
  unsigned char probe[] = {'&', 'H', '\n'};
  ASSERT_TRUE(port.Write(probe, sizeof probe));
  unsigned char reply[40] = {};
  auto start = SteadyClock::now();
  EXPECT_TRUE(port.ReadReply(reply, sizeof reply, ReplyShape::TextLine));
  int64_t took = MsSince(start);
  EXPECT_STREQ(reinterpret_cast<char*>(reply), ">TEST\r\n");
  EXPECT_LE(took, 400) << "a plain read ends 500 ms after the reply";
  std::printf("fast reply read ended after %lld ms\n", static_cast<long long>(took));

  // Answered while nobody reads; the next command drops it.
  ASSERT_TRUE(port.Write(probe, sizeof probe));
  Sleep(300);
  unsigned char unanswered[] = {'&', 'Z', '\n'};
  ASSERT_TRUE(port.Write(unanswered, sizeof unanswered));
  start = SteadyClock::now();
  EXPECT_FALSE(port.ReadReply(reply, sizeof reply, ReplyShape::TextLine, true));
  took = MsSince(start);
  EXPECT_EQ(port.ErrorText(), "No answer from port " + m_port);
  EXPECT_GE(took, 290);  // the 300 ms window
  EXPECT_LE(took, 1000);
  std::printf("silent probe ended after %lld ms\n", static_cast<long long>(took));
  SetFastMode(FastMode());
}

TEST_F(SerialDeviceWin32Test, EveryByteValueCrossesUnchangedBothWays) {
  // The peer checks what it received and sends the same 256 values back only when all arrived
  // unchanged: 0x11/0x13 (XON/XOFF), 0x0D/0x0A (CR/LF translation), 0x80 to 0xFF among them.
  SerialPort port;
  port.Open(g_portName);
  ASSERT_EQ(port.ErrorText(), "");

  Bytes out = {'&', 'B', '\n'};
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<unsigned char>(i));
  ASSERT_TRUE(port.Write(out.data(), out.size()));

  unsigned char in[256] = {};
  const auto start = SteadyClock::now();
  EXPECT_TRUE(port.Read(in, sizeof in));
  EXPECT_LT(MsSince(start), 1000);  // a read that fills its count ends without the interval
  EXPECT_EQ(port.LastReadCount(), 256u);
  Bytes expected;
  for (int i = 0; i < 256; ++i) expected.push_back(static_cast<unsigned char>(i));
  EXPECT_EQ(Bytes(in, in + sizeof in), expected);
}

std::string OpenOnce(const std::string& name) {
  SerialPort port;
  port.Open(name.c_str());
  return port.ErrorText();
}

// A device of the "Ports (COM & LPT)" class, as a driver installs one for an adapter, registered
// for the length of a test (Wine keeps it in the prefix's registry, and lists it as present).
class PortsClassDevice {
 public:
  PortsClassDevice(const std::string& instanceId, const std::string& hardwareIds, const std::string& friendlyName,
                   const std::string& manufacturer, const std::string& portName)
      : m_set(SetupDiCreateDeviceInfoList(&kPortsClass, nullptr)) {
    m_device.cbSize = sizeof m_device;
    m_made = m_set != INVALID_HANDLE_VALUE &&
             SetupDiCreateDeviceInfoA(m_set, instanceId.c_str(), &kPortsClass, nullptr, nullptr, 0, &m_device) &&
             SetText(SPDRP_HARDWAREID, hardwareIds) && SetText(SPDRP_FRIENDLYNAME, friendlyName) &&
             SetText(SPDRP_MFG, manufacturer) &&
             SetupDiRegisterDeviceInfo(m_set, &m_device, 0, nullptr, nullptr, nullptr);
    HKEY key = m_made ? SetupDiCreateDevRegKeyA(m_set, &m_device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr)
                      : static_cast<HKEY>(INVALID_HANDLE_VALUE);
    m_made = key != INVALID_HANDLE_VALUE &&
             RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName.c_str()),
                            static_cast<DWORD>(portName.size() + 1)) == ERROR_SUCCESS;
    if (key != INVALID_HANDLE_VALUE) RegCloseKey(key);
  }
  ~PortsClassDevice() {
    if (m_set == INVALID_HANDLE_VALUE) return;
    SetupDiRemoveDevice(m_set, &m_device);
    SetupDiDestroyDeviceInfoList(m_set);
  }
  PortsClassDevice(const PortsClassDevice&) = delete;
  PortsClassDevice& operator=(const PortsClassDevice&) = delete;
  bool Made() const { return m_made; }

 private:
  // GUID_DEVCLASS_PORTS.
  static constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

  // A text property; `text` may hold several strings, separated by '|' (a REG_MULTI_SZ list).
  bool SetText(DWORD property, std::string text) {
    for (char& c : text)
      if (c == '|') c = '\0';
    text.append(2, '\0');
    return SetupDiSetDeviceRegistryPropertyA(m_set, &m_device, property, reinterpret_cast<const BYTE*>(text.data()),
                                             static_cast<DWORD>(text.size()));
  }

  HDEVINFO m_set;
  SP_DEVINFO_DATA m_device{};
  bool m_made = false;
};

// The port list names a port by the device the system has for it: its friendly name, and where
// a USB adapter stands behind it, the adapter's ids, maker and serial number.
TEST_F(SerialDeviceWin32Test, PortListNamesTheDeviceBehindAPort) {
  struct Case {
    const char* label;
    const char* instanceId;
    const char* hardwareIds;
    const char* manufacturer;
    const char* description;  // UsbAdapter::Description() of the listed port
  };
  const Case cases[] = {
      {"USB, with its serial number", "USB\\VID_0403&PID_6001\\A6008ISP",
       "USB\\VID_0403&PID_6001&REV_0600|USB\\VID_0403&PID_6001", "FTDI",
       "0403:6001 FTDI Adapter (PORT), serial A6008ISP"},
      {"USB, with no serial number (Windows makes up an id)", "USB\\VID_067B&PID_2303\\5&1A2B3C4D&0&2",
       "USB\\VID_067B&PID_2303&REV_0300", "Prolific", "067B:2303 Prolific Adapter (PORT)"},
      {"the vendor's own bus driver", "FTDIBUS\\VID_0403+PID_6001+A6008ISPA\\0000",
       "FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDI", "0403:6001 FTDI Adapter (PORT)"},
      {"a port on the board", "ACPI\\PNP0501\\1", "ACPI\\PNP0501|*PNP0501", "(Standard port types)", "Adapter (PORT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string friendlyName = "Adapter (" + m_port + ")";
    std::string description = c.description;
    description.replace(description.find("PORT"), 4, m_port);
    PortsClassDevice device(c.instanceId, c.hardwareIds, friendlyName, c.manufacturer, m_port);
    ASSERT_TRUE(device.Made());
    std::string listed = "(not listed)";
    for (const PortEntry& entry : ListSerialPorts(false))
      if (entry.comName == m_port) listed = entry.usb.Description();
    EXPECT_EQ(listed, description);
  }
  // Gone with its device.
  std::string after = "(not listed)";
  for (const PortEntry& entry : ListSerialPorts(false))
    if (entry.comName == m_port) after = entry.usb.Description();
  EXPECT_EQ(after, "");
}

TEST_F(SerialDeviceWin32Test, MissingPortDoesNotExist) { EXPECT_EQ(OpenOnce(m_missing), m_missing + " did not exist"); }

TEST_F(SerialDeviceWin32Test, HeldPortDoesNotExist) {
  // Wine 8 opens a COM device however it is shared: share mode 0 refuses nothing, neither in
  // this process nor in another. Windows refuses both with a sharing violation.
  if (RunningUnderWine()) GTEST_SKIP() << "Wine does not enforce share mode 0 on COM ports";
  {
    SerialPort holder;
    holder.Open(g_portName);
    ASSERT_EQ(holder.ErrorText(), "");
    {
      SCOPED_TRACE("held by this process");
      EXPECT_EQ(OpenOnce(m_port), m_port + " did not exist");
    }
    {
      SCOPED_TRACE("held by another process");
      EXPECT_EQ(TryOpenInOtherProcess(m_port), 1);
    }
  }
  // Released: both open it again.
  EXPECT_EQ(OpenOnce(m_port), "");
  EXPECT_EQ(TryOpenInOtherProcess(m_port), 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--try-open") == 0) return TryOpen(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
