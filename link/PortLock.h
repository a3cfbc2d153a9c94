#pragma once

#include <cstdint>
#include <string>

#include "PortAddress.h"

// One read-out per port at a time, for every program on this machine. A read-out releases its
// port between exchange groups, so two read-outs of one monitor would otherwise interleave their
// exchanges. The claim is keyed by the port's identity (the device a name resolves to, or the
// network address), not by the name it was given, and the system drops it when the holding
// process ends however it ends. One file per platform (PortLockPosix.cpp, PortLockWin32.cpp).
class PortLock {
 public:
  PortLock() = default;
  ~PortLock() { Release(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // Takes the claim on `address`. False when another process holds it; `heldBy` then names that
  // process where it can be known ("veltrask-cli (pid 4242)"), else is empty. True without a
  // claim for a port that has no identity (a device that is not there: opening it fails anyway)
  // and where the lock folder cannot be used safely.
  bool Take(const PortAddress& address, std::string& heldBy);
  // Lets the claim go; harmless when none is held.
  void Release();
  bool Held() const { return m_held; }

  // What tells the port apart on this machine: "c4.64" for a character device, "net-HOST-PORT";
  // empty when the port's device is not there.
  static std::string KeyOf(const PortAddress& address);

 private:
  intptr_t m_handle = 0;  // a descriptor (POSIX) or a mutex handle (Windows)
  bool m_held = false;
};

#ifndef _WIN32
// The folder of the lock files, shared by every user; tests point it elsewhere.
std::string PortLockFolder();
void SetPortLockFolder(const std::string& folder);
#endif
