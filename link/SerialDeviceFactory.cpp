/*
 * Makes serial devices through the installed factory, or by the address's kind when there is none,
 * and remembers whether they are the system's own ports.
 */
#include "SerialDevice.h"

namespace {

SerialDeviceFactory& InstalledFactory() {
  static SerialDeviceFactory factory;
  return factory;
}

bool g_systemPorts = true;

}  // namespace

std::unique_ptr<SerialDevice> DeviceOfKind(const PortAddress& address) {
  return RowOfKind(address.Kind()).device(address);
}

std::unique_ptr<SerialDevice> CreateSerialDevice(const PortAddress& address) {
  const SerialDeviceFactory& factory = InstalledFactory();
  return factory ? factory(address) : DeviceOfKind(address);
}

void SetSerialDeviceFactory(SerialDeviceFactory factory, bool systemPorts) {
  // Tested before the move below, which leaves `factory` in an unspecified state.
  g_systemPorts = !factory || systemPorts;
  InstalledFactory() = std::move(factory);
}

bool DevicesAreSystemPorts() { return g_systemPorts; }
