#pragma once

#include <memory>
#include <string>

// A claim on a file that lasts as long as the process holding it, however that process ends:
// a set run holds one in its work folder, so that a later run can tell a folder that a killed
// run left from one that a running set uses. One file per platform (RunLockPosix.cpp,
// RunLockWin32.cpp).
class RunLock {
 public:
  virtual ~RunLock() = default;
  // Creates the file at `path` if need be and takes it; null when another process holds it or
  // it cannot be opened. No child process inherits the claim.
  static std::unique_ptr<RunLock> Take(const std::string& path);
};
