#include "veltraskDlg.h"

#include <iterator>

#include "AboutDlg.h"
#include "PortAddress.h"

CveltraskDlg::CveltraskDlg(CWnd* pParent)
    : CDialogEx(IDD_VELTRASK_DIALOG, pParent), m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

// The icon is a shared resource icon and stays; the font goes with m_listFont.
CveltraskDlg::~CveltraskDlg() = default;

void CveltraskDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STATUS, m_ctlStatus);
  DDX_Control(pDX, IDC_COMPORT, m_cbComPort);
  DDX_Control(pDX, IDC_INFO_LIST, m_lbInfo);
  DDX_Control(pDX, IDC_PARAM_LIST, m_lbParameters);
}

const MessageMapEntry CveltraskDlg::kMessageEntries[] = {
    OnWmSysCommand<&CveltraskDlg::OnSysCommand>(),
    OnWmPaint<&CveltraskDlg::OnPaint>(),
    OnWmQueryDragIcon<&CveltraskDlg::OnQueryDragIcon>(),
    OnBnClicked<&CveltraskDlg::OnBnClickedGet>(IDC_GET),
    OnCbnSelchange<&CveltraskDlg::OnCbnSelchangeComPort>(IDC_COMPORT),
};

const MessageMap CveltraskDlg::kMessageMap = {CDialogEx::ClassMessageMap(), kMessageEntries,
                                              std::size(kMessageEntries)};

const MessageMap* CveltraskDlg::GetMessageMap() const { return &kMessageMap; }

BOOL CveltraskDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();

  // The About command must stay in the range of system commands and keep its low bits clear.
  static_assert((IDM_ABOUTBOX & 0xFFF0) == IDM_ABOUTBOX && IDM_ABOUTBOX < 0xF000);
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  m_pszSection = "Settings";
  m_nComPort = static_cast<int>(AfxGetApp()->GetProfileInt(m_pszSection, "ComPort", 1));

  for (int i = 1; i <= kMaxComPort; ++i) {
    CString item;
    item.Format("Com %d", i);
    m_cbComPort.AddString(item);
  }
  // No range test: a stored number outside 1..9 leaves the box without a selection. The
  // subtraction is unsigned so that no stored value overflows.
  m_cbComPort.SetCurSel(static_cast<int>(static_cast<unsigned>(m_nComPort) - 1u));

  m_lbInfo.ResetContent();
  m_lbParameters.ResetContent();

  // A fixed-pitch face lines up the space-padded columns of the list lines.
  m_listFont.CreatePointFont(80, "Courier New");
  m_lbInfo.SetFont(&m_listFont);
  m_lbParameters.SetFont(&m_listFont);

  return TRUE;
}

void CveltraskDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialogEx::OnSysCommand(nID, lParam);
  }
}

void CveltraskDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;

    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR CveltraskDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CveltraskDlg::OnBnClickedGet() { RunReadout(); }

void CveltraskDlg::OnCbnSelchangeComPort() {
  m_nComPort = m_cbComPort.GetCurSel() + 1;
  if (!AfxGetApp()->WriteProfileInt(m_pszSection, "ComPort", m_nComPort))
    SetStatusText("Error.\nWriting selected Com port to preferences");
}

void CveltraskDlg::SetStatusText(const std::string& text) {
  m_ctlStatus.SetWindowText(text.c_str());
  // A whole paint cycle, now: a static control may draw new text at once without one, but
  // some systems (Wine) bring window contents to the screen only when a paint cycle ends.
  m_ctlStatus.Invalidate();
  m_ctlStatus.UpdateWindow();
}

void CveltraskDlg::ResetList(ReadoutList list) { ListBox(list).ResetContent(); }

void CveltraskDlg::AddListLine(ReadoutList list, const std::string& line) { ListBox(list).AddString(line.c_str()); }

void CveltraskDlg::RepaintList(ReadoutList list) { ListBox(list).UpdateWindow(); }

int CveltraskDlg::ListLineCount(ReadoutList list) { return ListBox(list).GetCount(); }

std::string CveltraskDlg::ListLine(ReadoutList list, int index) {
  CListBox& box = ListBox(list);
  int length = box.GetTextLen(index);
  if (length < 0) return std::string();
  std::string line(static_cast<size_t>(length) + 1, '\0');
  int copied = box.GetText(index, line.data());
  line.resize(copied < 0 ? 0 : static_cast<size_t>(copied));
  return line;
}
