#pragma once

#include <windows.h>

#include <string>

#include "CCmdTarget.h"

class CWnd;

// m_dwRestartManagerSupportFlags: register with the restart manager, for restart only.
constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

// The application: one global object of a class derived from this. The entry code calls its
// InitInstance once; the process ends when it returns.
class CWinApp : public CCmdTarget {
 public:
  // A null name means: the string table's application title (string 0xE000) if there is one,
  // else the executable's base name.
  explicit CWinApp(LPCSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // The application's own start-up. The base registers with the restart manager when
  // m_dwRestartManagerSupportFlags asks for it.
  virtual BOOL InitInstance();

  // From this call on, profile values live under
  // HKEY_CURRENT_USER\Software\<lpszRegistryKey>\<application name>\<section>.
  void SetRegistryKey(LPCSTR lpszRegistryKey);

  // The REG_DWORD value `lpszEntry` of `lpszSection`, or `nDefault` when the key cannot be
  // opened or the value is missing or no 4-byte REG_DWORD. Creates missing keys of the path.
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
  // Stores `nValue` as REG_DWORD, creating missing keys. Nonzero on success.
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

  // The REG_SZ value `lpszEntry` of `lpszSection`, or `lpszDefault` when the key cannot be
  // opened or the value is missing or no REG_SZ.
  std::string GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = "");
  // Stores `lpszValue` as REG_SZ, creating missing keys. Nonzero on success.
  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);

  // The program's icon resource `nIDResource`, a shared icon of the standard size.
  HICON LoadIcon(UINT nIDResource) const;

  // The standard Help command. The utility ships no help file, so there is nothing to open.
  void OnHelp() {}

  const std::string& AppName() const { return m_strAppName; }
  const std::string& RegistryKey() const { return m_strRegistryKey; }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance;
  DWORD m_dwRestartManagerSupportFlags = 0;

 private:
  // The open key of `lpszSection`, created when missing; null when that fails or no registry
  // key is set. The caller closes it.
  HKEY OpenSectionKey(LPCSTR lpszSection, REGSAM access) const;

  std::string m_strAppName;
  std::string m_strRegistryKey;
};

// The application object.
CWinApp* AfxGetApp();
