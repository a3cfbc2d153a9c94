/*
 * Runs a modal dialog and routes its window messages to members through message maps. DoModal
 * passes the object's address to the system; DialogProc stores it on WM_INITDIALOG, finds it again
 * for later messages and hands them to Dispatch. Dispatch runs the matching row, and DialogProc
 * returns the result in the form the system expects from a dialog procedure.
 */
#include "CDialog.h"

#include <iterator>

#include "CWinApp.h"

const MessageMapEntry CDialog::kMessageEntries[] = {
    OnCommand<&CDialog::OnOK>(IDOK),
    OnCommand<&CDialog::OnCancel>(IDCANCEL),
};

const MessageMap CDialog::kMessageMap = {CWnd::ClassMessageMap(), kMessageEntries, std::size(kMessageEntries)};

const MessageMap* CDialog::GetMessageMap() const { return &kMessageMap; }

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (owner == nullptr) {
    CWinApp* app = AfxGetApp();
    CWnd* mainWnd = app != nullptr ? app->m_pMainWnd : nullptr;
    // When this dialog is itself the main window, it must not be named as its own owner.
    if (mainWnd != nullptr && mainWnd != this) owner = mainWnd->m_hWnd;
  }
  return ::DialogBoxParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_nIDTemplate), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange leaves the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

bool CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const MessageMapEntry* entry = nullptr;
  if (message == WM_COMMAND) {
    entry = FindMessageEntry(message, HIWORD(wParam), LOWORD(wParam));
  } else if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);  // NOLINT(performance-no-int-to-ptr)
    entry = FindMessageEntry(message, header->code, static_cast<UINT>(header->idFrom));
  } else {
    entry = FindMessageEntry(message, 0, 0);
  }
  if (entry == nullptr) return false;
  // Handlers may run a nested dialog, which brings messages of its own to this window.
  bool useDefault = false;
  // The flag is a local of this call, so the outer pointer is put back afterwards; otherwise the
  // outer handler would reach a flag that no longer exists.
  bool* outer = m_pUseDefault;
  m_pUseDefault = &useDefault;
  result = entry->handler(*this, wParam, lParam);
  m_pUseDefault = outer;
  return !useDefault;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The object comes as the creation parameter and stays in the window's user slot.
    auto* dialog = reinterpret_cast<CDialog*>(lParam);  // NOLINT(performance-no-int-to-ptr)
    ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    dialog->m_hWnd = hwnd;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));  // NOLINT(performance-no-int-to-ptr)
  if (dialog == nullptr) return FALSE;                                              // messages before WM_INITDIALOG
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
    // WM_NCDESTROY is the last message a window gets. It is dealt with here, before Dispatch, so a
    // map row for it does not run.
    dialog->DetachControls();
    return FALSE;
  }
  LRESULT result = 0;
  if (!dialog->Dispatch(message, wParam, lParam, result)) return FALSE;
  switch (message) {
    // These give their result as the dialog procedure's own.
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_QUERYDRAGICON:
    case WM_VKEYTOITEM:
      return static_cast<INT_PTR>(result);
    default:
      ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
      // TRUE tells the system that the message was handled and that its result is in
      // DWLP_MSGRESULT.
      return TRUE;
  }
}
