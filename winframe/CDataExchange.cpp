/*
 * Binds control objects to a dialog's controls, recording any failure.
 */
#include "CDataExchange.h"

#include "CWnd.h"

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd != nullptr) return;
  if (!pDX->m_pDlgWnd->BindControl(nIDC, rControl)) pDX->m_bFailed = true;
}
