// What the set window keeps in the registry between runs (the checked ports, the network ports,
// the labels, Fast, the log folder, the approved folder, the last set file), and the log folder's
// picker.
#include "EnsembleDlg.h"

#include <shlobj.h>

#include <optional>
#include <string>

namespace {

// The one registry section that each load and store here uses; a key written under another section
// would not be found by LoadSettings.
constexpr LPCSTR kSection = "Settings";

// On success the call returns the length without the terminator, and for a buffer that is too
// small it returns the size needed. A result of 0 or of at least the buffer's size therefore means
// no usable path, and "." stands in.
std::string CurrentFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = ::GetCurrentDirectoryA(sizeof path, path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string(".");
}

// `data` is the lParam PickFolder set, a pointer to the start folder's text; TRUE tells the picker
// that it is a path and not an item list.
int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  // Opens the picker at the folder in use.
  if (message == BFFM_INITIALIZED) ::SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

void CEnsembleDlg::LoadSettings() {
  // The order matters: network ports get their rows first, because CheckStored and AddStoredLabels
  // only reach rows that exist. Ports the system lists must have been set before this call for the
  // same reason.
  CWinApp* app = AfxGetApp();
  m_rows.AddStoredNetworkPorts(app->GetProfileString(kSection, "NetworkPorts", ""));
  m_rows.CheckStored(app->GetProfileString(kSection, "Ports", ""));
  m_rows.AddStoredLabels(app->GetProfileString(kSection, "Labels", ""));
  m_chkFast.SetCheck(app->GetProfileInt(kSection, "Fast", 0) != 0 ? BST_CHECKED : BST_UNCHECKED);
  // The current folder is used only while no folder is stored. SetFolder does not write, so this
  // default does not become a stored setting by being shown.
  SetFolder(app->GetProfileString(kSection, "Folder", CurrentFolder().c_str()));
  m_setFile = app->GetProfileString(kSection, "SetFile", "");
  ShowSetFile();
  // A folder that cannot be read now is shown all the same; Read out then says why.
  m_approvedFolder = app->GetProfileString(kSection, "Approved", "");
  m_edApproved.SetWindowText(m_approvedFolder.c_str());
}

void CEnsembleDlg::StoreLabels() {
  if (!AfxGetApp()->WriteProfileString(kSection, "Labels", m_rows.LabelsText().c_str()))
    m_ctlStatus.SetWindowText("The labels could not be stored in the registry.");
}

void CEnsembleDlg::StoreFolder() { AfxGetApp()->WriteProfileString(kSection, "Folder", m_folder.c_str()); }

// Shows and stores the path in one step. An empty path puts the plain "Ports:" label back.
void CEnsembleDlg::SetSetFile(const std::string& path) {
  m_setFile = path;
  AfxGetApp()->WriteProfileString(kSection, "SetFile", path.c_str());
  ShowSetFile();
}

void CEnsembleDlg::ShowSetFile() {
  // The file's name over the list; '&' would be taken for an accelerator.
  std::string name =
      m_setFile.substr(m_setFile.find_last_of("\\/") == std::string::npos ? 0 : m_setFile.find_last_of("\\/") + 1);
  std::string shown;
  // Doubling makes the label show one '&': "A&B.txt" is passed on as "A&&B.txt".
  for (char c : name) shown += c == '&' ? std::string("&&") : std::string(1, c);
  ::SetDlgItemTextA(m_hWnd, IDC_PORTS_LABEL, shown.empty() ? "Por&ts:" : ("Por&ts of set file " + shown + ":").c_str());
}

// The folder is stored before it is loaded, so it is remembered even when LoadApproved fails.
void CEnsembleDlg::SetApprovedFolder(const std::string& folder) {
  m_approvedFolder = folder;
  m_edApproved.SetWindowText(folder.c_str());
  AfxGetApp()->WriteProfileString(kSection, "Approved", folder.c_str());
  LoadApproved();
}

// True also when no approved folder is set, since there is then nothing to load. False means the
// status line holds the reason.
bool CEnsembleDlg::LoadApproved() {
  std::optional<ApprovedFolder> approved;
  std::string error;
  bool loaded = true;
  if (!m_approvedFolder.empty()) {
    approved.emplace();
    loaded = LoadApprovedFolder(m_approvedFolder, *approved, error);
    if (!loaded) {
      // A failed load may have filled part of the object; dropping it leaves the rows with no
      // comparison instead of one against half a folder.
      approved.reset();
      m_ctlStatus.SetWindowText(error.c_str());
    }
  }
  m_rows.SetApproved(std::move(approved));
  // Rows that came or went are drawn by FillPorts, which follows.
  if (m_cellTexts.size() == m_rows.Count())
    for (size_t i = 0; i < m_rows.Count(); ++i) ShowRow(i);
  WidenForColumns();
  ShowFindings();
  UpdateButtons();
  return loaded;
}

void CEnsembleDlg::StoreChecks() {
  if (!AfxGetApp()->WriteProfileString(kSection, "Ports", m_rows.CheckedText().c_str()))
    m_ctlStatus.SetWindowText("The checked ports could not be stored in the registry.");
}

void CEnsembleDlg::StoreNetworkPorts() {
  if (!AfxGetApp()->WriteProfileString(kSection, "NetworkPorts", m_rows.NetworkPortsText().c_str()))
    m_ctlStatus.SetWindowText("The network ports could not be stored in the registry.");
}

// Changes the member and the edit box together but stores nothing; a caller that wants the folder
// kept calls StoreFolder afterwards.
void CEnsembleDlg::SetFolder(const std::string& folder) {
  m_folder = folder;
  m_edFolder.SetWindowText(folder.c_str());
}

void CEnsembleDlg::OnBnClickedFast() {
  AfxGetApp()->WriteProfileInt(kSection, "Fast", m_chkFast.GetCheck() == BST_CHECKED ? 1 : 0);
}

// Returns "" when the user cancels and also when the picked item has no file system path. `start`
// has to live until the dialog closes, because BrowseCallback reads its text through the raw
// pointer.
std::string CEnsembleDlg::PickFolder(const char* title, const std::string& start) {
  BROWSEINFOA info = {};
  info.hwndOwner = m_hWnd;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE picked = ::SHBrowseForFolderA(&info);
  if (picked == nullptr) return "";
  char path[MAX_PATH] = {};
  // The result is kept in a variable so that the item list, which the caller owns, can be freed
  // before returning on either outcome.
  const BOOL isPath = ::SHGetPathFromIDListA(picked, path);
  ::CoTaskMemFree(picked);
  return isPath ? std::string(path) : std::string();
}

void CEnsembleDlg::OnBnClickedBrowse() {
  const std::string path = PickFolder("The folder for the set's log files and its report page:", m_folder);
  if (path.empty()) return;
  SetFolder(path);
  StoreFolder();
}
