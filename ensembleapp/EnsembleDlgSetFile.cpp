// The set window's set file (Open set, Save set), its approved folder (the picker and Approve)
// and the label editor over the list.
#include "EnsembleDlg.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Approval.h"
#include "EnsembleFile.h"

namespace {

constexpr LPCSTR kCaption = "veltrask set";
constexpr UINT_PTR kLabelEditSubclass = 1;
// Lines of a bad set file that a message box shows; the rest are counted.
constexpr size_t kProblemLinesShown = 20;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The label editor: Enter keeps the text, Escape drops it, and leaving it (Tab, a click
// elsewhere) keeps it, as Explorer does. The dialog is told by a posted message, so the editor
// is never destroyed inside one of its own messages.
LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const auto dialog = reinterpret_cast<HWND>(data);  // NOLINT(performance-no-int-to-ptr): given at subclassing
  switch (message) {
    case WM_GETDLGCODE:
      // Enter and Escape belong to the editor, not to the dialog's Read out and Cancel.
      if (lParam != 0) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);  // NOLINT(performance-no-int-to-ptr)
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
          return DLGC_WANTMESSAGE | ::DefSubclassProc(edit, message, wParam, lParam);
      }
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        ::PostMessageA(dialog, WM_END_LABEL_EDIT, wParam == VK_RETURN ? TRUE : FALSE, 1);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == '\r' || wParam == 0x1b) return 0;  // no beep for the keys handled above
      break;
    case WM_KILLFOCUS:
      ::PostMessageA(dialog, WM_END_LABEL_EDIT, TRUE, 0);
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(edit, LabelEditProc, kLabelEditSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void CEnsembleDlg::BeginLabelEdit(int item) {
  if (item < 0 || static_cast<size_t>(item) >= m_rows.Count() || m_labelEdit != nullptr) return;
  const int column = static_cast<int>(EnsembleColumn::Label);
  m_lvPorts.EnsureVisible(item, FALSE);
  RECT cell;
  if (!m_lvPorts.GetSubItemRect(item, column, LVIR_BOUNDS, cell)) return;
  // At least as wide as a label of a few words, however narrow the column is now.
  RECT least = {0, 0, 90, 0};
  MapDialogRect(&least);
  cell.right = std::max<LONG>(cell.right, cell.left + least.right);
  m_labelEdit = ::CreateWindowExW(0, L"EDIT", WideFromUtf8(m_rows.Rows()[static_cast<size_t>(item)].label).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left, cell.top,
                                  cell.right - cell.left, cell.bottom - cell.top, m_lvPorts.m_hWnd,
                                  // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's id
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_LABEL_EDIT)),
                                  AfxGetApp()->m_hInstance, nullptr);
  if (m_labelEdit == nullptr) return;
  m_labelItem = item;
  ::SendMessageA(m_labelEdit, WM_SETFONT, m_lvPorts.SendMessage(WM_GETFONT), TRUE);
  ::SendMessageA(m_labelEdit, EM_LIMITTEXT, 200, 0);
  ::SetWindowSubclass(m_labelEdit, LabelEditProc, kLabelEditSubclass, reinterpret_cast<DWORD_PTR>(m_hWnd));
  ::SendMessageA(m_labelEdit, EM_SETSEL, 0, -1);
  ::SetFocus(m_labelEdit);
}

LRESULT CEnsembleDlg::OnEndLabelEdit(WPARAM wParam, LPARAM lParam) {
  if (m_labelEdit == nullptr) return 0;
  HWND edit = m_labelEdit;
  const int item = m_labelItem;
  m_labelEdit = nullptr;
  m_labelItem = -1;
  if (wParam != FALSE && item >= 0 && static_cast<size_t>(item) < m_rows.Count()) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    m_rows.SetLabel(static_cast<size_t>(item), Utf8FromWide(text));
    StoreLabels();
    ShowRow(static_cast<size_t>(item));
    WidenForColumns();
  }
  // A key ended it: the keyboard goes back to the list. A click elsewhere keeps its own focus.
  const bool byKey = lParam != 0;
  ::DestroyWindow(edit);
  if (byKey) ::SetFocus(m_lvPorts.m_hWnd);
  return 0;
}

std::string CEnsembleDlg::PickSetFile(bool save) {
  char path[MAX_PATH] = {};
  if (!m_setFile.empty() && m_setFile.size() < sizeof path) m_setFile.copy(path, m_setFile.size());
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = m_hWnd;
  // Not .txt: a log folder's and an approved folder's .txt files are taken for logs.
  dialog.lpstrFilter = "Set files (*.set)\0*.set\0Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = sizeof path;
  dialog.lpstrDefExt = "set";
  dialog.lpstrTitle = save ? "Save set" : "Open set";
  dialog.Flags =
      OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL picked = save ? ::GetSaveFileNameA(&dialog) : ::GetOpenFileNameA(&dialog);
  return picked ? std::string(path) : std::string();
}

void CEnsembleDlg::OnBnClickedOpenSet() {
  if (m_rows.Running()) return;
  const std::string path = PickSetFile(false);
  if (path.empty()) return;
  EnsembleFile file;
  std::vector<std::string> problems;
  if (!ReadEnsembleFile(path, file, problems)) {
    // Nothing changes: the whole file or none of it.
    std::string text = "The set was not opened; " + FileNameOf(path) + " has these errors:\n\n";
    for (size_t i = 0; i < problems.size() && i < kProblemLinesShown; ++i) text += problems[i] + "\n";
    if (problems.size() > kProblemLinesShown)
      text += "... and " + std::to_string(problems.size() - kProblemLinesShown) + " more\n";
    ::MessageBoxW(m_hWnd, WideFromUtf8(text).c_str(), L"veltrask set", MB_OK | MB_ICONWARNING);
    return;
  }
  m_rows.OpenEntries(file.monitors);
  if (!file.LogFolderPath().empty()) {
    SetFolder(file.LogFolderPath());
    StoreFolder();
  }
  if (!file.ApprovedFolderPath().empty()) SetApprovedFolder(file.ApprovedFolderPath());
  SetSetFile(path);
  StoreNetworkPorts();
  StoreChecks();
  StoreLabels();
  RowsChanged();
  m_ctlStatus.SetWindowText(("Opened " + path + ": " + std::to_string(file.monitors.size()) + " monitors").c_str());
}

void CEnsembleDlg::OnBnClickedSaveSet() {
  EnsembleFile file;
  file.monitors = m_rows.SetEntries();
  if (file.monitors.empty()) {
    MessageBox("Check the ports of the set first: a set file holds the checked ports.", kCaption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::string path = PickSetFile(true);
  if (path.empty()) return;
  file.logFolder = m_folder;
  file.approvedFolder = m_approvedFolder;
  std::string error;
  if (!SaveEnsembleFile(path, file, error)) {
    MessageBox(("The set was not saved: " + error).c_str(), kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  SetSetFile(path);
  m_ctlStatus.SetWindowText(("Saved " + path + ": " + std::to_string(file.monitors.size()) + " monitors").c_str());
}

void CEnsembleDlg::OnBnClickedBrowseApproved() {
  if (m_rows.Running()) return;
  const std::string path =
      PickFolder("The approved folder: the logs of the set as it was approved (Approve copies them there):",
                 m_approvedFolder.empty() ? m_folder : m_approvedFolder);
  if (!path.empty()) SetApprovedFolder(path);
}

void CEnsembleDlg::OnBnClickedApprove() {
  if (m_rows.Running() || m_approvedFolder.empty()) return;
  std::vector<size_t> selected;
  for (int i = m_lvPorts.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_lvPorts.GetNextItem(i, LVNI_SELECTED))
    selected.push_back(static_cast<size_t>(i));
  const std::vector<size_t> rows = m_rows.ApprovableRows(selected);
  if (rows.empty()) return;
  std::vector<std::string> logs;
  std::string ports;
  for (size_t row : rows) {
    logs.push_back(InFolder(m_setFolder, m_rows.Rows()[row].result.logFile));
    ports += (ports.empty() ? "" : ", ") + m_rows.Rows()[row].port;
  }
  const size_t replaced = ApprovalsReplaced(m_approvedFolder, logs);
  const std::string question = ApproveQuestion(rows.size(), ports, m_approvedFolder, replaced);
  if (::MessageBoxW(m_hWnd, WideFromUtf8(question).c_str(), L"veltrask set - approve",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  std::vector<ApprovalResult> results;
  ApproveLogs(logs, m_approvedFolder, results);
  LoadApproved();
  m_ctlStatus.SetWindowText(ApprovedStatusText(results).c_str());
  std::string failures;
  for (const ApprovalResult& r : results)
    if (r.kind == ApprovalResult::Kind::Failed) failures += r.error + "\n";
  if (!failures.empty())
    MessageBox(("These logs were not approved:\n\n" + failures).c_str(), kCaption, MB_OK | MB_ICONWARNING);
}
