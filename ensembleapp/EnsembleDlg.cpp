/*
 * Runs the set window: it fills the port list from m_rows, starts a read-out and shows its
 * progress. Read out turns the rows that Start returns into run options and hands them to an
 * EnsembleWorker, whose callback only posts WM_SET_PROGRESS. OnEnsembleProgress then takes the
 * queued events on the window's own thread, applies them to m_rows and redraws what changed.
 * m_cellTexts and m_cellImages mirror what the list view holds, so they have to change together
 * with it. A set that is refused and one that has run both finish in EnsembleOver.
 */
#include "EnsembleDlg.h"

#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "ChildContract.h"
#include "PortList.h"
#include "PortNames.h"

namespace {

// Ticks once a second from the start of a set until EnsembleOver, to move the elapsed time on.
constexpr UINT_PTR kClockTimer = 1;
// Carries no data, since the events wait in the worker. The header's WM_END_LABEL_EDIT is WM_APP +
// 2, so a further private message needs another number.
constexpr UINT WM_SET_PROGRESS = WM_APP + 1;
// The set's HTML page, beside its logs.
constexpr const char* kReportName = "set report.html";

// veltrask-cli.exe beside this program: it reads out each monitor of a set.
std::string ReadoutProgram() {
  char path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  // GetModuleFileNameA returns 0 on failure and the full buffer size when the path was cut; both
  // give an empty string here, and the bare program name is returned.
  std::string program = n > 0 && n < sizeof path ? std::string(path, n) : std::string();
  const size_t slash = program.find_last_of("\\/");
  // For C:\tools\set.exe the last slash is at index 8, so the first 9 characters, C:\tools\, stay.
  // Without a slash everything goes.
  program.erase(slash == std::string::npos ? 0 : slash + 1);
  return program + "veltrask-cli.exe";
}

// The address prompt, a plain modal dialog: the text typed comes back in the string lParam names.
INT_PTR CALLBACK NetworkPortProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return TRUE;
  }
  // LOWORD(wParam) is the control's id. FALSE leaves the message to the dialog manager.
  if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)) return FALSE;
  // On Cancel the caller's string stays untouched.
  if (LOWORD(wParam) == IDOK) {
    // Takes 511 characters and the closing zero; a longer entry is cut.
    char text[512] = {};
    ::GetDlgItemTextA(dialog, IDC_NETWORK_ADDRESS, text, sizeof text);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the pointer WM_INITDIALOG stored
    *reinterpret_cast<std::string*>(::GetWindowLongPtrA(dialog, DWLP_USER)) = text;
  }
  ::EndDialog(dialog, LOWORD(wParam));
  return TRUE;
}

}  // namespace

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return folder + (last == '\\' || last == '/' ? "" : "\\") + name;
}

CEnsembleDlg::CEnsembleDlg(CWnd* pParent)
    : CDialogEx(IDD_SET_DIALOG, pParent), m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

CEnsembleDlg::~CEnsembleDlg() = default;

// Ties each member to its control in the template. Before this has run the members have no window,
// which is why OnSize tests m_lvPorts.m_hWnd.
void CEnsembleDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PORTS, m_lvPorts);
  DDX_Control(pDX, IDC_READOUT, m_btnReadOut);
  DDX_Control(pDX, IDC_STOP, m_btnStop);
  DDX_Control(pDX, IDC_FAST, m_chkFast);
  DDX_Control(pDX, IDC_OPEN_REPORT, m_btnOpenReport);
  DDX_Control(pDX, IDC_OPEN_FOLDER, m_btnOpenFolder);
  DDX_Control(pDX, IDC_BROWSE, m_btnBrowse);
  DDX_Control(pDX, IDC_ADD_NETWORK, m_btnAddNetwork);
  DDX_Control(pDX, IDC_OPEN_SET, m_btnOpenSet);
  DDX_Control(pDX, IDC_SAVE_SET, m_btnSaveSet);
  DDX_Control(pDX, IDC_APPROVE, m_btnApprove);
  DDX_Control(pDX, IDC_BROWSE_APPROVED, m_btnBrowseApproved);
  DDX_Control(pDX, IDC_APPROVED, m_edApproved);
  DDX_Control(pDX, IDC_FINDINGS, m_lbFindings);
  DDX_Control(pDX, IDC_FOLDER, m_edFolder);
  DDX_Control(pDX, IDC_STATUS, m_ctlStatus);
}

// A handler takes effect only through its entry here; declaring it in the class is not enough.
const MessageMapEntry CEnsembleDlg::kMessageEntries[] = {
    OnWmSize<&CEnsembleDlg::OnSize>(),
    OnWmGetMinMaxInfo<&CEnsembleDlg::OnGetMinMaxInfo>(),
    OnWmTimer<&CEnsembleDlg::OnTimer>(),
    OnBnClicked<&CEnsembleDlg::OnBnClickedReadOut>(IDC_READOUT),
    OnBnClicked<&CEnsembleDlg::OnBnClickedStop>(IDC_STOP),
    OnBnClicked<&CEnsembleDlg::OnBnClickedFast>(IDC_FAST),
    OnBnClicked<&CEnsembleDlg::OnBnClickedBrowse>(IDC_BROWSE),
    OnBnClicked<&CEnsembleDlg::OnBnClickedOpenReport>(IDC_OPEN_REPORT),
    OnBnClicked<&CEnsembleDlg::OnBnClickedOpenFolder>(IDC_OPEN_FOLDER),
    OnBnClicked<&CEnsembleDlg::OnBnClickedAddNetwork>(IDC_ADD_NETWORK),
    OnBnClicked<&CEnsembleDlg::OnBnClickedOpenSet>(IDC_OPEN_SET),
    OnBnClicked<&CEnsembleDlg::OnBnClickedSaveSet>(IDC_SAVE_SET),
    OnBnClicked<&CEnsembleDlg::OnBnClickedApprove>(IDC_APPROVE),
    OnBnClicked<&CEnsembleDlg::OnBnClickedBrowseApproved>(IDC_BROWSE_APPROVED),
    OnNotify<&CEnsembleDlg::OnPortsKeyDown>(LVN_KEYDOWN, IDC_PORTS),
    OnNotify<&CEnsembleDlg::OnPortsItemChanged>(LVN_ITEMCHANGED, IDC_PORTS),
    OnNotify<&CEnsembleDlg::OnPortsDoubleClick>(NM_DBLCLK, IDC_PORTS),
    OnMessage<&CEnsembleDlg::OnEnsembleProgress>(WM_SET_PROGRESS),
    OnMessage<&CEnsembleDlg::OnEndLabelEdit>(WM_END_LABEL_EDIT),
};

// Names the base class's map for messages this table does not list. The entry count is passed
// along, so the table needs no closing entry.
const MessageMap CEnsembleDlg::kMessageMap = {CDialogEx::ClassMessageMap(), kMessageEntries,
                                              std::size(kMessageEntries)};

const MessageMap* CEnsembleDlg::GetMessageMap() const { return &kMessageMap; }

BOOL CEnsembleDlg::OnInitDialog() {
  // Has to come first: it attaches the control members used below.
  CDialogEx::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // The template's size is the smallest the window gets.
  RECT window;
  GetWindowRect(&window);
  // Measured before WidenForColumns can make the window wider. While cx is still 0,
  // OnGetMinMaxInfo sets no limit.
  m_minTrackSize = {window.right - window.left, window.bottom - window.top};

  m_lvPorts.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                             LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // The column index is also the EnsembleColumn value that ShowRow casts to. The width of 40 is
  // provisional, as Layout sizes the columns.
  for (int c = 0; c < kEnsembleColumnCount; ++c) m_lvPorts.InsertColumn(c, kEnsembleColumnTitles[c], LVCFMT_LEFT, 40);
  // A monitor that stands out in the set checks carries the warning sign: a shape, not a colour.
  const int iconSize = ::GetSystemMetrics(SM_CXSMICON);
  m_images.Create(iconSize, iconSize, ILC_COLOR32 | ILC_MASK, 1, 0);
  // A shared icon belongs to the system, so it is not destroyed here. It becomes image 0, the
  // index ShowRow uses.
  m_images.Add(static_cast<HICON>(::LoadImageA(nullptr, MAKEINTRESOURCEA(32515), IMAGE_ICON, iconSize, iconSize,
                                               LR_SHARED)));  // IDI_WARNING
  m_lvPorts.SetImageList(m_images.GetSafeHandle(), LVSIL_SMALL);

  // Ports, then stored settings, then the list, so that FillPorts inserts rows that already carry
  // their checks.
  m_rows.SetPorts(ListSerialPorts());
  LoadSettings();
  FillPorts();
  // The keyboard starts on the first port: Space checks it, the arrows move on.
  m_lvPorts.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);

  RECT client;
  GetClientRect(&client);
  // Comes before WidenForColumns, which compares the columns with m_listWidth; SizeColumns, called
  // from Layout, sets that width.
  Layout(client.right, client.bottom);
  if (!m_approvedFolder.empty()) LoadApproved();
  WidenForColumns();
  ShowFindings();
  ShowStatus();
  UpdateButtons();
  // TRUE lets the dialog manager give the focus to the first control in tab order.
  return TRUE;
}

// Rebuilds the list from nothing, so the selection is lost. Item i is row i of m_rows, and the
// notification handlers rely on that: the list view must not be sorted on its own.
void CEnsembleDlg::FillPorts() {
  // Without the flag, SetCheck below would come back through OnPortsItemChanged and store the
  // checks again in the middle of the fill.
  m_filling = true;
  m_lvPorts.DeleteAllItems();
  // Emptied along with the list; with old texts left here ShowRow would take the new, blank cells
  // for up to date.
  m_cellTexts.assign(m_rows.Count(), {});
  m_cellImages.assign(m_rows.Count(), I_IMAGENONE);
  for (size_t i = 0; i < m_rows.Count(); ++i) {
    const int item = m_lvPorts.InsertItem(static_cast<int>(i), m_rows.Rows()[i].port.c_str(), I_IMAGENONE);
    // InsertItem has already set this cell, so ShowRow need not set it again.
    m_cellTexts[i][0] = m_rows.Rows()[i].port;
    m_lvPorts.SetCheck(item, m_rows.Rows()[i].checked);
    ShowRow(i);
  }
  m_filling = false;
}

void CEnsembleDlg::ShowRow(size_t row) {
  for (int c = 0; c < kEnsembleColumnCount; ++c) {
    const std::string text = m_rows.CellText(row, static_cast<EnsembleColumn>(c));
    if (text == m_cellTexts[row][static_cast<size_t>(c)]) continue;
    // Labels come in UTF-8 from set files written anywhere.
    if (static_cast<EnsembleColumn>(c) == EnsembleColumn::Label)
      m_lvPorts.SetItemText(static_cast<int>(row), c, WideFromUtf8(text).c_str());
    else
      m_lvPorts.SetItemText(static_cast<int>(row), c, text.c_str());
    // Kept as the model gives it, UTF-8 for labels, so the next comparison is like with like.
    // SizeColumns measures these texts as well.
    m_cellTexts[row][static_cast<size_t>(c)] = text;
  }
  // Image 0 is the warning sign, the only one in m_images.
  const int image = m_rows.Rows()[row].standsOut ? 0 : I_IMAGENONE;
  if (image != m_cellImages[row]) {
    m_lvPorts.SetItemImage(static_cast<int>(row), image);
    m_cellImages[row] = image;
  }
}

void CEnsembleDlg::ShowFindings() {
  m_lbFindings.ResetContent();
  // The longest line sets how far the list scrolls sideways.
  HDC dc = ::GetDC(m_lbFindings.m_hWnd);
  // Text is measured in the font selected into the DC, and a fresh DC does not have the list's
  // font.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(  // NOLINT(performance-no-int-to-ptr)
                                       m_lbFindings.SendMessage(WM_GETFONT)));
  LONG widest = 0;
  for (const std::string& line : m_rows.FindingLines()) {
    m_lbFindings.AddString(line.c_str());
    SIZE size = {};
    ::GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max(widest, size.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_lbFindings.m_hWnd, dc);
  // A list box does not work out this extent itself. A widest line of 512 pixels gives 520; no
  // lines give 8, which drops the range left by earlier, longer lines.
  m_lbFindings.SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest) + 8);
}

void CEnsembleDlg::ShowStatus() {
  // While a set runs the time counts up to now; afterwards it stands still at m_endTick. Start
  // 10000 and end 73000 give 63000 ms, and before the first set both are 0.
  const ULONGLONG end = m_rows.Running() ? ::GetTickCount64() : m_endTick;
  m_ctlStatus.SetWindowText(m_rows.StatusLine(static_cast<long long>(end - m_startTick)).c_str());
}

// Works each state out afresh from the rows and paths, so it can be called after any change to
// them.
void CEnsembleDlg::UpdateButtons() {
  // A button that put itself out of use (Read out, Stop) would take the keyboard focus with it:
  // the system drops the focus of a window it disables.
  HWND focus = ::GetFocus();
  m_btnReadOut.EnableWindow(m_rows.CanReadOut());
  m_btnStop.EnableWindow(m_rows.Running());
  m_chkFast.EnableWindow(!m_rows.Running());
  m_btnBrowse.EnableWindow(!m_rows.Running());
  m_btnAddNetwork.EnableWindow(!m_rows.Running());
  m_btnOpenSet.EnableWindow(!m_rows.Running());
  m_btnBrowseApproved.EnableWindow(!m_rows.Running());
  // Asks without a selection, whereas OnBnClickedApprove passes the selected rows; that is why the
  // handler tests for an empty result again.
  m_btnApprove.EnableWindow(!m_rows.Running() && !m_approvedFolder.empty() && !m_rows.ApprovableRows({}).empty());
  m_btnOpenReport.EnableWindow(!m_rows.Running() && !m_reportPath.empty());
  if (focus != nullptr && !::IsWindowEnabled(focus)) GotoDlgCtrl(&m_lvPorts);
}

void CEnsembleDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kClockTimer) ShowStatus();
}

void CEnsembleDlg::OnBnClickedReadOut() {
  if (!m_rows.CanReadOut()) return;
  m_worker.reset();
  // From here on, each early return first calls Refuse and EnsembleOver, so the rows and buttons
  // do not stay in the state of a running set.
  const std::vector<size_t> members = m_rows.Start();
  std::vector<EnsembleMonitor> monitors;
  for (size_t row : members) {
    const EnsembleRow& r = m_rows.Rows()[row];
    // A result of 0 or less is replaced by 1.
    const int n = ComPortNumber(r.port);
    EnsembleMonitor monitor{r.port, n > 0 ? n : 1, r.device};
    monitor.label = r.label;
    monitors.push_back(std::move(monitor));
  }
  std::vector<std::string> readoutOptions;
  if (m_chkFast.GetCheck() == BST_CHECKED) readoutOptions.emplace_back(kFastOption);
  EnsembleRunOptions options;
  // Returns the reason when the options are not valid, or an empty string with `options` filled
  // in. `monitors` and `readoutOptions` are moved from and must not be used afterwards.
  const std::string invalid =
      MakeEnsembleRunOptions(std::move(monitors), m_folder, std::move(readoutOptions), ReadoutProgram(), options);
  // Set before the checks, so that a refused set shows its own short time and not one counted from
  // the set before.
  m_startTick = ::GetTickCount64();
  if (!invalid.empty()) {
    m_rows.Refuse(invalid);
    EnsembleOver();
    return;
  }
  // The approved folder as it is now (an approval may have come from elsewhere); one that cannot
  // be read stops the set before anything is sent, as it does in the console.
  if (!m_approvedFolder.empty()) {
    ApprovedFolder approved;
    std::string error;
    if (!LoadApprovedFolder(m_approvedFolder, approved, error)) {
      m_rows.Refuse(error);
      EnsembleOver();
      MessageBox(("Nothing was read out: " + error).c_str(), "veltrask set", MB_OK | MB_ICONWARNING);
      return;
    }
    // The copy has to come before the move. The worker and the rows thus compare with the same
    // reading of the folder.
    options.approved = approved;
    m_rows.SetApproved(std::move(approved));
  }
  options.madeBy = "veltrask-set";
  // Ports where nothing answers are no failure: the list holds every port, not only monitors.
  options.all = true;
  // Keeps Open report out of use until a Finished event brings the new path.
  m_reportPath.clear();
  // m_folder may be changed after the set; Approve still has to find this set's logs.
  m_setFolder = m_folder;
  // The callback captures the plain handle and not the dialog object. Posting returns at once, so
  // the worker does not wait for the window.
  HWND window = m_hWnd;
  m_worker = std::make_unique<EnsembleWorker>(std::move(options), members, InFolder(m_folder, kReportName),
                                              [window] { ::PostMessageA(window, WM_SET_PROGRESS, 0, 0); });
  for (size_t i = 0; i < m_rows.Count(); ++i) ShowRow(i);
  ShowFindings();
  ShowStatus();
  UpdateButtons();
  SetTimer(kClockTimer, 1000);
  m_worker->Start();
}

// Only asks for the end. The set counts as over when OnEnsembleProgress meets the event that
// closes it.
void CEnsembleDlg::OnBnClickedStop() {
  if (m_worker) m_worker->Stop();
  // The focus moves before the button is disabled, because a disabled window loses it.
  if (::GetFocus() == m_btnStop.m_hWnd) GotoDlgCtrl(&m_lvPorts);
  m_btnStop.EnableWindow(FALSE);
}

void CEnsembleDlg::OnBnClickedOpenReport() {
  if (!m_reportPath.empty())
    ::ShellExecuteA(m_hWnd, "open", m_reportPath.c_str(), nullptr, m_folder.c_str(), SW_SHOWNORMAL);
}

void CEnsembleDlg::OnBnClickedOpenFolder() {
  ::ShellExecuteA(m_hWnd, "open", m_folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CEnsembleDlg::OnBnClickedAddNetwork() {
  if (m_rows.Running()) return;
  // May live on the stack: DialogBoxParamA returns only after the prompt has closed.
  std::string typed;
  if (::DialogBoxParamA(AfxGetApp()->m_hInstance, MAKEINTRESOURCEA(IDD_NETWORK_PORT), m_hWnd, NetworkPortProc,
                        reinterpret_cast<LPARAM>(&typed)) != IDOK)
    return;
  std::string error;
  if (!m_rows.AddNetworkPort(typed, error)) {
    MessageBox(error.c_str(), "veltrask set", MB_OK | MB_ICONWARNING);
    return;
  }
  NetworkPortsChanged();
}

// A network row came or went: stored with the checks, and the list and its buttons redrawn.
void CEnsembleDlg::NetworkPortsChanged() {
  StoreNetworkPorts();
  StoreChecks();
  StoreLabels();
  RowsChanged();
}

void CEnsembleDlg::RowsChanged() {
  // Goes first, because WidenForColumns measures the texts it puts in m_cellTexts.
  FillPorts();
  WidenForColumns();
  ShowFindings();
  UpdateButtons();
  ShowStatus();
}

LRESULT CEnsembleDlg::OnPortsKeyDown(NMHDR* pHeader) {
  const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(pHeader);
  // The first selected row, or -1 for none; Delete therefore removes at most one row per key
  // press.
  const int item = m_lvPorts.GetNextItem(-1, LVNI_SELECTED);
  if (key->wVKey == VK_F2) {
    const int focused = m_lvPorts.GetNextItem(-1, LVNI_FOCUSED);
    // BeginLabelEdit ignores -1, so F2 without a focused or selected row does nothing.
    BeginLabelEdit(focused >= 0 ? focused : item);
    return 0;
  }
  if (key->wVKey != VK_DELETE || item < 0 || !m_rows.RemoveNetworkPort(static_cast<size_t>(item))) return 0;
  NetworkPortsChanged();
  return 0;
}

LRESULT CEnsembleDlg::OnPortsItemChanged(NMHDR* pHeader) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(pHeader);
  if (m_filling || change->iItem < 0 || (change->uChanged & LVIF_STATE) == 0) return 0;
  // The check box is kept in the state image bits, 0x1000 for clear and 0x2000 for checked.
  // Selecting a checked row goes from 0x2000 to 0x2002, which differs only outside the mask and is
  // ignored.
  if (((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) == 0) return 0;
  const auto row = static_cast<size_t>(change->iItem);
  if (row >= m_rows.Count()) return 0;
  m_rows.SetChecked(row, m_lvPorts.GetCheck(change->iItem) != FALSE);
  StoreChecks();
  UpdateButtons();
  // During a set the clock timer refreshes this line anyway.
  if (!m_rows.Running()) ShowStatus();
  return 0;
}

LRESULT CEnsembleDlg::OnPortsDoubleClick(NMHDR* pHeader) {
  const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(pHeader);
  // iItem is -1 for a double click on empty space.
  if (activate->iItem < 0 || static_cast<size_t>(activate->iItem) >= m_rows.Count()) return 0;
  const auto row = static_cast<size_t>(activate->iItem);
  // Wide: a label may be in any script.
  ::MessageBoxW(m_hWnd, WideFromUtf8(m_rows.DetailsText(row)).c_str(),
                WideFromUtf8(m_rows.Rows()[row].port + " - changes").c_str(), MB_OK | MB_ICONINFORMATION);
  return 0;
}

LRESULT CEnsembleDlg::OnEnsembleProgress(WPARAM, LPARAM) {
  // A message still queued when EnsembleOver dropped the worker ends here.
  if (!m_worker) return 0;
  std::vector<bool> changed(m_rows.Count(), false);
  bool findings = false, over = false, columns = false;
  std::string refusal;
  for (const EnsembleRowEvent& event : m_worker->Take()) {
    // The call stands left of || so that it runs for each event; the other way round, events after
    // the closing one would not be applied.
    over = ApplyEnsembleRowEvent(m_rows, event) || over;
    // The range test passes over events whose row is not one in the list.
    if (event.row < changed.size()) changed[event.row] = true;
    findings = findings || event.kind == EnsembleRowEvent::Kind::Findings;
    columns = columns || event.kind == EnsembleRowEvent::Kind::Ended || event.kind == EnsembleRowEvent::Kind::Position;
    if (event.kind == EnsembleRowEvent::Kind::Finished) m_reportPath = event.text;
    if (event.kind == EnsembleRowEvent::Kind::Refused) refusal = event.text;
  }
  // Findings mark rows that had no event of their own in this batch.
  for (size_t i = 0; i < changed.size(); ++i)
    if (changed[i] || findings) ShowRow(i);
  // After the ShowRow calls, since the widths come from the texts they record.
  if (columns) WidenForColumns();
  if (findings) ShowFindings();
  if (over) {
    EnsembleOver();
    if (m_closeAfterStop) {
      EndDialog(IDCANCEL);
      return 0;
    }
    // The message box runs its own message loop, so it opens only once the clock has stopped and
    // the worker is gone.
    if (!refusal.empty())
      MessageBox(("Nothing was read out: " + refusal).c_str(), "veltrask set", MB_OK | MB_ICONWARNING);
  }
  return 0;
}

void CEnsembleDlg::EnsembleOver() {
  // Does no harm when the set was refused before the timer was started.
  KillTimer(kClockTimer);
  // Must come before ShowStatus, which reads it once the set no longer runs.
  m_endTick = ::GetTickCount64();
  for (size_t i = 0; i < m_rows.Count(); ++i) ShowRow(i);
  ShowStatus();
  UpdateButtons();
  // The thread has ended or is about to: its last act was to queue this.
  m_worker.reset();
}

void CEnsembleDlg::OnCancel() {
  if (m_rows.Running()) {
    // Already asked and stopping: a further Escape or click on the close box does not ask again.
    if (m_closeAfterStop) return;
    if (MessageBox("A set is being read out. Stop it and close the window?\n\nA stopped monitor may be left in Boot or "
                   "Test mode; a new read-out brings it back.",
                   "veltrask set", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
      return;
    m_closeAfterStop = true;
    OnBnClickedStop();
    return;
  }
  CDialogEx::OnCancel();
}
