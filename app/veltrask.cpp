#include "veltrask.h"

#include <iterator>

#include "veltraskDlg.h"

// The standard Help command id.
constexpr UINT ID_HELP = 0xE146;

const MessageMapEntry CveltraskApp::kMessageEntries[] = {
    OnCommand<&CveltraskApp::OnHelp>(ID_HELP),
};

const MessageMap CveltraskApp::kMessageMap = {CWinApp::ClassMessageMap(), kMessageEntries, std::size(kMessageEntries)};

const MessageMap* CveltraskApp::GetMessageMap() const { return &kMessageMap; }

CveltraskApp::CveltraskApp() { m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART; }

CveltraskApp theApp;

BOOL CveltraskApp::InitInstance() {
  // A read-out keeps the dialog's thread away from its messages for about 40 s. Windows would
  // replace an unresponsive window by a "Not Responding" ghost after 5 s and hide the status
  // texts that the read-out shows meanwhile.
  DisableProcessWindowsGhosting();

  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  CWinApp::InitInstance();

  CShellManager* pShellManager = new CShellManager;

  SetRegistryKey("Local AppWizard-Generated Applications");

  {
    CveltraskDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    delete pShellManager;
    m_pMainWnd = nullptr;
  }
  return FALSE;
}
