#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "CCmdTarget.h"
#include "CMenu.h"

class CDataExchange;
class CFont;

// A window the program talks to: a dialog, or a control bound to a member by DDX_Control.
// The object does not own the window.
class CWnd : public CCmdTarget {
 public:
  CWnd() = default;

  void SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
  // Marks the whole window for painting.
  void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
  // Paints the window now if part of it is invalid, without waiting for the message loop.
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
  void SetIcon(HICON hIcon, BOOL bBigIcon) {
    SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }
  // The window's text, read through WM_GETTEXT.
  std::string GetWindowText() const;
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  void MoveWindow(const RECT& rect, BOOL bRepaint = TRUE) {
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, bRepaint);
  }
  void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
  // A timer that posts WM_TIMER with `nIDEvent` every `nElapse` ms; zero when none was made.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, nullptr); }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
  // A message box owned by this window: the button pressed (IDOK, IDYES, ...).
  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType = MB_OK) {
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
  }

  // Gives the window `pFont` (WM_SETFONT); a font without a handle gives it the system font.
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);

  // The window's system menu, null when it has none. The CMenu belongs to this object.
  CMenu* GetSystemMenu(BOOL bRevert);

  // Runs the data exchange: binds (or reads back) the controls of a dialog. False when the
  // exchange failed.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // Binds `control` to this window's child `nID`, until the window goes (DetachControls).
  // False when there is no such child.
  bool BindControl(int nID, CWnd& control);

  HWND m_hWnd = nullptr;

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);

  // Base handlers: leave the message to the system's default processing.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();

  // Marks the message being handled for the system's default processing, which runs when the
  // handler returns.
  void Default();

  // While a handler runs: where Default() notes that the system's processing is wanted. Set by
  // the window procedure around each handler (handlers may nest, e.g. around a modal dialog).
  bool* m_pUseDefault = nullptr;

  // Lets go of the window and of the controls bound to it.
  void DetachControls();

 private:
  CMenu m_systemMenu;
  std::vector<CWnd*> m_boundControls;
};
