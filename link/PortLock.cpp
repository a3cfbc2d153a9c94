/*
 * Turns a port address into an identity key and claims that, skipping ports that need none.
 */
#include "PortLock.h"

#include "SerialDevice.h"

PortLock::Result PortLock::Take(const PortAddress& address, std::string& why) {
  // Goes first: under flock, retaking the same port would otherwise meet its own lock as InUse.
  Release();
  why.clear();
  if (!DevicesAreSystemPorts()) return Result::Taken;
  const std::string key = KeyOf(address);
  if (key.empty()) return Result::Taken;
  return TakeKey(key, why);
}
