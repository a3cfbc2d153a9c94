#pragma once

#include <windows.h>

#include "CWnd.h"

// A modal dialog built from a dialog template of the program's resources. Its message map
// routes messages to members; without a row of its own, Exit/OK (IDOK) and Escape, the close box
// and Cancel (IDCANCEL) end the dialog.
class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  // Shows the dialog and returns when it has ended: the value given to EndDialog, or -1 when the
  // dialog could not be created. Without a parent, the application's main window (if it is
  // another, open window) owns the dialog and takes no input while it runs.
  virtual INT_PTR DoModal();

  // Called on WM_INITDIALOG. The base runs the data exchange, which binds the controls; TRUE
  // lets the system put the focus on the first tab stop.
  virtual BOOL OnInitDialog();

  void EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

  // Dialog units to pixels of this dialog's font.
  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
  // Gives a control the focus as the Tab key would (the default button follows it).
  void GotoDlgCtrl(CWnd* pWndCtrl) { SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE); }

  const MessageMap* GetMessageMap() const override;
  // This class's own map, for the maps of derived classes to chain to.
  static constexpr const MessageMap* ClassMessageMap() { return &kMessageMap; }

 protected:
  // Default OK: reads the controls back (the data exchange in the saving direction), then ends
  // the dialog with IDOK. Default Cancel ends it with IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the handler of the message's row; false when no row handles it or the handler left
  // it to the system's default processing. `result` is the message's result.
  bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  static const MessageMap kMessageMap;
  static const MessageMapEntry kMessageEntries[];

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
};
