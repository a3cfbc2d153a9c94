// Stands in until the network devices are built: every network port fails to open, as a port
// that is not there does.
#include "NetworkSerialDevice.h"

namespace {

class UnreachableSerialDevice : public SerialDevice {
 public:
  bool Open(const std::string&) override { return false; }
  bool GetLineSettings(LineSettings&) override { return false; }
  bool SetLineSettings(const LineSettings&) override { return false; }
  bool GetTimeouts(Timeouts&) override { return false; }
  bool SetTimeouts(const Timeouts&) override { return false; }
  bool Write(const uint8_t*, size_t, size_t& written) override {
    written = 0;
    return false;
  }
  bool Read(uint8_t*, size_t, size_t& received) override {
    received = 0;
    return false;
  }
  bool ReadReply(uint8_t*, size_t, const ReplyEnd&, size_t& received, ReadEnd&) override {
    received = 0;
    return false;
  }
  bool ReadWaiting(uint8_t*, size_t, size_t& received) override {
    received = 0;
    return false;
  }
  void Close() override {}
};

}  // namespace

std::unique_ptr<SerialDevice> CreateNetworkSerialDevice(const PortAddress&) {
  return std::make_unique<UnreachableSerialDevice>();
}
