/*
 * Links window objects to their system windows and child controls. UpdateData passes an exchange
 * object to the virtual DoDataExchange and turns that object's failure flag into its result.
 * BindControl records the controls it attaches, so DetachControls can clear their handles along
 * with the window's own.
 */
#include "CWnd.h"

#include "CDataExchange.h"
#include "CFont.h"

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->GetSafeHandle() : nullptr),
              MAKELPARAM(bRedraw, 0));
}

std::string CWnd::GetWindowText() const {
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(m_hWnd)) + 1, '\0');
  // GetWindowTextLengthA may report more than the text needs, so the count actually copied sets
  // the final length.
  text.resize(static_cast<size_t>(::GetWindowTextA(m_hWnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  HMENU menu = ::GetSystemMenu(m_hWnd, bRevert);
  if (menu == nullptr) return nullptr;
  m_systemMenu.m_hMenu = menu;
  return &m_systemMenu;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

bool CWnd::BindControl(int nID, CWnd& control) {
  HWND child = ::GetDlgItem(m_hWnd, nID);
  if (child == nullptr) return false;
  control.m_hWnd = child;
  // The list holds plain pointers, so a bound control must stay alive until DetachControls has
  // run.
  m_boundControls.push_back(&control);
  return true;
}

void CWnd::DetachControls() {
  for (CWnd* control : m_boundControls) control->m_hWnd = nullptr;
  m_boundControls.clear();
  m_hWnd = nullptr;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

void CWnd::Default() {
  if (m_pUseDefault != nullptr) *m_pUseDefault = true;
}
