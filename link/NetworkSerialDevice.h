#pragma once

#include <memory>

#include "PortAddress.h"
#include "SerialDevice.h"

// A device for a port behind a network serial server: raw TCP or RFC 2217, as the address's
// kind says. The connection is made by Open, so that a read-out opens and releases it per
// exchange group as it does a local port.
std::unique_ptr<SerialDevice> CreateNetworkSerialDevice(const PortAddress& address);
