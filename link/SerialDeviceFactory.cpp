#include "SerialDevice.h"

namespace {

SerialDeviceFactory& InstalledFactory() {
  static SerialDeviceFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice() {
  const SerialDeviceFactory& factory = InstalledFactory();
  return factory ? factory() : CreatePlatformSerialDevice();
}

void SetSerialDeviceFactory(SerialDeviceFactory factory) { InstalledFactory() = std::move(factory); }
