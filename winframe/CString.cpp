/*
 * Fills strings from the program's string table or a printf-style format, and converts whole
 * strings between UTF-8 and UTF-16. Formatting and both conversions measure first and then write,
 * while table loading retries with a larger buffer. Failure leaves an empty result.
 */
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
    // A cut-off text fills the buffer to size - 1, so 255 characters in 256 bytes count as
    // possibly truncated and cause another try with 512.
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
  // Measuring consumes its argument list, so it works on a copy and leaves args for the writing
  // pass.
  va_copy(sizing, args);
  int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length < 0) {
    m_text.clear();
  } else {
    // Formatting into a separate buffer keeps an argument that points into m_text readable until
    // the end.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    m_text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
  return narrow;
}
