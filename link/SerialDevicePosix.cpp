#include "SerialDevice.h"

// Placeholder until the backend lands.
std::unique_ptr<SerialDevice> CreatePlatformSerialDevice() { return nullptr; }
