#pragma once

#include <windows.h>

class CWnd;

// One run of a dialog's data exchange.
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  CWnd* m_pDlgWnd;
  bool m_bFailed = false;
};

// Binds `rControl` to the dialog's control `nIDC` the first time it runs; later runs leave the
// binding alone. A missing control fails the exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
