/*
 * Picks the device class by the address's kind: RFC 2217 has its own, any other kind gets raw TCP.
 */
#include "NetworkSerialDevice.h"

#include "Rfc2217SerialDevice.h"
#include "TcpSerialDevice.h"

std::unique_ptr<SerialDevice> CreateNetworkSerialDevice(const PortAddress& address) {
  if (address.Kind() == PortKind::Rfc2217)
    return std::make_unique<Rfc2217SerialDevice>(address.Host(), address.TcpPort(), address.Text());
  return std::make_unique<TcpSerialDevice>(address.Host(), address.TcpPort(), address.Text());
}
