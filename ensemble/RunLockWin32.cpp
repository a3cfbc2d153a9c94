#include <windows.h>

#include "RunLock.h"

namespace {

// A handle opened without sharing: no other open of the file succeeds while it is open, and the
// system closes it when the process ends. Not inheritable, so no child read-out holds it.
class Win32RunLock : public RunLock {
 public:
  explicit Win32RunLock(HANDLE file) : m_file(file) {}
  ~Win32RunLock() override { CloseHandle(m_file); }

 private:
  HANDLE m_file;
};

}  // namespace

std::unique_ptr<RunLock> RunLock::Take(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32RunLock>(file);
}
