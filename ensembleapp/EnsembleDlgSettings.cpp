// What the set window keeps in the registry between runs (the checked ports, the network ports,
// Fast, the log folder), and the folder picker.
#include "EnsembleDlg.h"

#include <shlobj.h>

#include <string>

namespace {

constexpr LPCSTR kSection = "Settings";

std::string CurrentFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = ::GetCurrentDirectoryA(sizeof path, path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string(".");
}

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  // Opens the picker at the folder in use.
  if (message == BFFM_INITIALIZED) ::SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

void CEnsembleDlg::LoadSettings() {
  CWinApp* app = AfxGetApp();
  m_rows.AddStoredNetworkPorts(app->GetProfileString(kSection, "NetworkPorts", ""));
  m_rows.CheckStored(app->GetProfileString(kSection, "Ports", ""));
  m_chkFast.SetCheck(app->GetProfileInt(kSection, "Fast", 0) != 0 ? BST_CHECKED : BST_UNCHECKED);
  SetFolder(app->GetProfileString(kSection, "Folder", CurrentFolder().c_str()));
}

void CEnsembleDlg::StoreChecks() {
  if (!AfxGetApp()->WriteProfileString(kSection, "Ports", m_rows.CheckedText().c_str()))
    m_ctlStatus.SetWindowText("The checked ports could not be stored in the registry.");
}

void CEnsembleDlg::StoreNetworkPorts() {
  if (!AfxGetApp()->WriteProfileString(kSection, "NetworkPorts", m_rows.NetworkPortsText().c_str()))
    m_ctlStatus.SetWindowText("The network ports could not be stored in the registry.");
}

void CEnsembleDlg::SetFolder(const std::string& folder) {
  m_folder = folder;
  m_edFolder.SetWindowText(folder.c_str());
}

void CEnsembleDlg::OnBnClickedFast() {
  AfxGetApp()->WriteProfileInt(kSection, "Fast", m_chkFast.GetCheck() == BST_CHECKED ? 1 : 0);
}

void CEnsembleDlg::OnBnClickedBrowse() {
  BROWSEINFOA info = {};
  info.hwndOwner = m_hWnd;
  info.lpszTitle = "The folder for the set's log files and its report page:";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(m_folder.c_str());
  PIDLIST_ABSOLUTE picked = ::SHBrowseForFolderA(&info);
  if (picked == nullptr) return;
  char path[MAX_PATH] = {};
  const BOOL isPath = ::SHGetPathFromIDListA(picked, path);
  ::CoTaskMemFree(picked);
  if (!isPath) return;
  SetFolder(path);
  AfxGetApp()->WriteProfileString(kSection, "Folder", path);
}
