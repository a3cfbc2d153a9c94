#include "veltraskSet.h"

#include <objbase.h>

#include "EnsembleDlg.h"

// Settings live under HKEY_CURRENT_USER\Software\veltrask\veltrask-set, whatever the file is
// called: apart from the dialog program's key and its "ComPort" value.
CveltraskSetApp::CveltraskSetApp() : CWinApp("veltrask-set") {}

CveltraskSetApp theApp;

BOOL CveltraskSetApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES;
  InitCommonControlsEx(&InitCtrls);
  // The folder picker is a COM object and wants a single-threaded apartment.
  const HRESULT com = ::OleInitialize(nullptr);

  CWinApp::InitInstance();
  SetRegistryKey("veltrask");
  {
    CEnsembleDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
  }
  if (SUCCEEDED(com)) ::OleUninitialize();
  return FALSE;
}
