/*
 * Keeps the application object reachable through a global pointer, works out its name, and stores
 * its settings in the registry. The constructor publishes the object and settles the name, which
 * becomes part of every profile path. SetRegistryKey must run before profile values are used;
 * until then reads return their defaults and writes fail. Each profile call opens its section's
 * key and closes it again, so no handle is held between calls.
 */
#include "CWinApp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

CWinApp* g_pApp = nullptr;

// String id of the application title; with it present, it names the application.
constexpr UINT kAppTitleStringId = 0xE000;

std::string ExecutableBaseName() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    // GetModuleFileNameA returns the buffer size itself when the path is cut off, so only a
    // smaller length proves that the path is complete.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::string name(path.begin(), path.end());
  size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.find_last_of('.');
  // A name whose only dot comes first is kept whole: tool.exe becomes tool, but .exe stays .exe.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }

CWinApp::CWinApp(LPCSTR lpszAppName) : m_hInstance(::GetModuleHandleA(nullptr)) {
  g_pApp = this;
  if (lpszAppName != nullptr) {
    m_strAppName = lpszAppName;
    return;
  }
  char title[256];
  int length = ::LoadStringA(m_hInstance, kAppTitleStringId, title, sizeof title);
  m_strAppName = length > 0 ? std::string(title, static_cast<size_t>(length)) : ExecutableBaseName();
}

CWinApp::~CWinApp() {
  // A later application object may have replaced the pointer; clearing it then would lose that
  // one.
  if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() {
  // The utility reads no command line, so a restart is an ordinary fresh start: no arguments.
  if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) ::RegisterApplicationRestart(nullptr, 0);
  return TRUE;
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) { m_strRegistryKey = lpszRegistryKey; }

HKEY CWinApp::OpenSectionKey(LPCSTR lpszSection, REGSAM access) const {
  if (m_strRegistryKey.empty()) return nullptr;
  std::string path = "Software\\" + m_strRegistryKey + "\\" + m_strAppName + "\\" + lpszSection;
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
  HKEY key = OpenSectionKey(lpszSection, KEY_QUERY_VALUE);
  if (key == nullptr) return static_cast<UINT>(nDefault);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  LONG status = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  // A shorter value fills only part of the four bytes, and a value of another type may fit in them
  // as well; both give nDefault.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(nDefault);
  return value;
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
  HKEY key = OpenSectionKey(lpszSection, KEY_SET_VALUE);
  if (key == nullptr) return FALSE;
  DWORD value = static_cast<DWORD>(nValue);
  LONG status = ::RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

std::string CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
  HKEY key = OpenSectionKey(lpszSection, KEY_QUERY_VALUE);
  if (key == nullptr) return lpszDefault;
  DWORD type = 0;
  DWORD size = 0;
  std::string value;
  LONG status = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS && type == REG_SZ) {
    value.resize(size);
    status = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    // The stored text may or may not end in its terminating zero.
    value.resize(std::min<size_t>(size, value.size()));
    while (!value.empty() && value.back() == '\0') value.pop_back();
  }
  ::RegCloseKey(key);
  // After a second query, status holds that query's result, so a value that grew or vanished
  // between the two calls also gives lpszDefault.
  if (status != ERROR_SUCCESS || type != REG_SZ) return lpszDefault;
  return value;
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  HKEY key = OpenSectionKey(lpszSection, KEY_SET_VALUE);
  if (key == nullptr) return FALSE;
  // The size of a REG_SZ value includes its terminating zero, so "abc" is stored as 4 bytes.
  LONG status = ::RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                                 static_cast<DWORD>(std::strlen(lpszValue) + 1));
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(nIDResource)); }
