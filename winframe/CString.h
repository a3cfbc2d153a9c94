#pragma once

#include <windows.h>

#include <string>

// An 8-bit text.
class CString {
 public:
  CString() = default;
  CString(const char* text) : m_text(text != nullptr ? text : "") {}  // NOLINT: converts like a literal
  CString(std::string text) : m_text(std::move(text)) {}              // NOLINT

  // Replaces the text by string `nID` of the program's string table. False (and empty) when the
  // table has no such string.
  BOOL LoadString(UINT nID);

  // Replaces the text by printf-style formatting.
  void Format(const char* format, ...);

  bool IsEmpty() const { return m_text.empty(); }
  int GetLength() const { return static_cast<int>(m_text.size()); }
  const char* GetString() const { return m_text.c_str(); }
  operator const char*() const { return m_text.c_str(); }  // NOLINT: used where Win32 takes LPCSTR
  const std::string& str() const { return m_text; }

  bool operator==(const CString& other) const { return m_text == other.m_text; }

 private:
  std::string m_text;
};

// UTF-8 text for the system's wide-character calls, and back; invalid bytes become U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
