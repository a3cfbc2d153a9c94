#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PortAddress.h"

// One read-out per port at a time, for every program on this machine. A read-out releases its
// port between exchange groups, so two read-outs of one monitor would otherwise interleave their
// exchanges. The claim is keyed by the port's identity (the device a name resolves to, or the
// network address), not by the name it was given, and the system drops it when the holding
// process ends however it ends. What is common to both platforms is in PortLock.cpp; the claim
// itself in PortLockPosix.cpp (a lock file) and PortLockWin32.cpp (a global named mutex).
class PortLock {
 public:
  enum class Result : uint8_t {
    Taken,    // the claim is held, or the port needs none (Held() tells)
    InUse,    // another read-out holds it
    Refused,  // no claim could be made: the read-out must not go on unguarded
  };

  PortLock() = default;
  ~PortLock() { Release(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // Takes the claim on `address`. InUse: `why` names the holding process where it can be known
  // ("veltrask-cli (pid 4242)"), else is empty. Refused: `why` names the lock (the file, or the
  // mutex) and what is wrong with it ("/run/lock/veltrask-port-c4.64.lock is a symbolic link").
  // A port without an identity (a device that is not there: opening it fails anyway) and a
  // test's virtual line need no claim.
  Result Take(const PortAddress& address, std::string& why);
  // Lets the claim go; harmless when none is held.
  void Release();
  bool Held() const { return m_held; }

  // What tells the port apart on this machine: "c4.64" for a character device, "net-HOST-PORT";
  // empty when the port's device is not there.
  static std::string KeyOf(const PortAddress& address);

 private:
  // The platform's claim on a port with the identity `key`.
  Result TakeKey(const std::string& key, std::string& why);

  intptr_t m_handle = 0;  // a descriptor (POSIX) or a mutex handle (Windows)
  bool m_held = false;
};

#ifndef _WIN32
// The folders tried for lock files, in order: the system's folder of device locks where this
// user may write in it (/run/lock), else the shared /tmp/veltrask-port-locks. Tests set folders
// of their own.
std::vector<std::string> PortLockFolders();
void SetPortLockFolders(const std::vector<std::string>& folders);
// The name of the lock file of the port with the identity `key`.
std::string PortLockFileName(const std::string& key);
#endif
