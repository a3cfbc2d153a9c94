#include "CString.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

BOOL CString::LoadString(UINT nID) {
  // LoadStringA cannot report a string's length, so grow the buffer until the text fits.
  HINSTANCE module = GetModuleHandleA(nullptr);
  std::vector<char> buffer(256);
  for (;;) {
    int length = ::LoadStringA(module, nID, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) {
      m_text.clear();
      return FALSE;
    }
    if (static_cast<size_t>(length) + 1 < buffer.size()) {
      m_text.assign(buffer.data(), static_cast<size_t>(length));
      return TRUE;
    }
    buffer.resize(buffer.size() * 2);
  }
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length < 0) {
    m_text.clear();
  } else {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
}
