// The set window's layout: where each control goes as the window is sized, and the widths of
// the list's columns.
#include "EnsembleDlg.h"

#include <algorithm>

namespace {

// The State column's least width in dialog units: its texts are the longest.
constexpr int kStateColumnMinWidth = 60;

}  // namespace

void CEnsembleDlg::Layout(int cx, int cy) {
  auto du = [this](int x, int y) {
    RECT r = {0, 0, x, y};
    MapDialogRect(&r);
    return POINT{r.right, r.bottom};
  };
  const POINT margin = du(7, 7), gap = du(4, 4), button = du(50, 14), label = du(60, 9);
  const int statusHeight = du(0, 12).y, editHeight = du(0, 12).y, checkHeight = du(0, 10).y;
  const int findingsHeight = du(0, 50).y;
  const int right = cx - margin.x;
  const int buttonLeft = right - button.x;

  const int statusTop = cy - margin.y - statusHeight;
  m_ctlStatus.MoveWindow({margin.x, statusTop, right, statusTop + statusHeight});
  // A folder's row: its label, the folder and its picker.
  auto folderRow = [&](int top, int labelId, CEdit& edit, CButton& picker) {
    ::MoveWindow(::GetDlgItem(m_hWnd, labelId), margin.x, top + (button.y - label.y) / 2, label.x, label.y, TRUE);
    const int editTop = top + (button.y - editHeight) / 2;
    edit.MoveWindow({margin.x + label.x + gap.x, editTop, buttonLeft - gap.x, editTop + editHeight});
    picker.MoveWindow({buttonLeft, top, right, top + button.y});
  };
  const int approvedTop = statusTop - 2 * gap.y - button.y;
  folderRow(approvedTop, IDC_APPROVED_LABEL, m_edApproved, m_btnBrowseApproved);
  const int folderTop = approvedTop - gap.y - button.y;
  folderRow(folderTop, IDC_FOLDER_LABEL, m_edFolder, m_btnBrowse);

  const int findingsTop = folderTop - 2 * gap.y - findingsHeight;
  m_lbFindings.MoveWindow({margin.x, findingsTop, right, findingsTop + findingsHeight});
  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_FINDINGS_LABEL), margin.x, findingsTop - label.y - 1, right - margin.x, label.y,
               TRUE);

  ::MoveWindow(::GetDlgItem(m_hWnd, IDC_PORTS_LABEL), margin.x, margin.y, buttonLeft - margin.x, label.y, TRUE);
  const int listTop = margin.y + label.y + 1;
  const int listBottom = findingsTop - label.y - 1 - gap.y;
  m_lvPorts.MoveWindow({margin.x, listTop, buttonLeft - gap.x, listBottom});
  SizeColumns(buttonLeft - gap.x - margin.x);

  int y = listTop;
  for (CButton* b : {&m_btnReadOut, &m_btnStop}) {
    b->MoveWindow({buttonLeft, y, right, y + button.y});
    y += button.y + gap.y;
  }
  m_chkFast.MoveWindow({buttonLeft, y + gap.y, right, y + gap.y + checkHeight});
  y += 3 * gap.y + checkHeight;
  m_btnAddNetwork.MoveWindow({buttonLeft, y, right, y + button.y});
  // The set file's buttons, then Approve, apart from those of the read-out.
  y += button.y + 2 * gap.y;
  for (CButton* b : {&m_btnOpenSet, &m_btnSaveSet}) {
    b->MoveWindow({buttonLeft, y, right, y + button.y});
    y += button.y + gap.y;
  }
  y += gap.y;
  m_btnApprove.MoveWindow({buttonLeft, y, right, y + button.y});
  y = listBottom - 2 * button.y - gap.y;
  for (CButton* b : {&m_btnOpenReport, &m_btnOpenFolder}) {
    b->MoveWindow({buttonLeft, y, right, y + button.y});
    y += button.y + gap.y;
  }
  Invalidate();
}

void CEnsembleDlg::WidenForColumns() {
  // A long row (a network port's address) would push the State column out of sight: the window
  // grows to show every column, as far as the screen allows.
  const int missing = SizeColumns(m_listWidth) - m_listWidth;
  if (missing <= 0 || ::IsZoomed(m_hWnd)) return;
  RECT window, screen;
  GetWindowRect(&window);
  if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0)) return;
  const int width = std::min<int>(window.right - window.left + missing, screen.right - screen.left);
  const int left = std::max<int>(screen.left, std::min<int>(window.left, screen.right - width));
  ::SetWindowPos(m_hWnd, nullptr, left, window.top, width, window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The buttons moved with the right edge: drawn anew, not over what they left behind.
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

int CEnsembleDlg::SizeColumns(int listWidth) {
  // Each column as wide as its heading and its widest text; the State column takes the rest.
  RECT pad = {0, 0, 8, 0};
  MapDialogRect(&pad);
  int used = 0;
  for (int c = 0; c + 1 < kEnsembleColumnCount; ++c) {
    int width = m_lvPorts.GetStringWidth(kEnsembleColumnTitles[c]);
    for (const auto& texts : m_cellTexts)
      width = std::max(width, m_lvPorts.GetStringWidth(texts[static_cast<size_t>(c)].c_str()));
    width += pad.right;
    // Room for the check box and the marker before the port's name.
    if (c == 0) width += 2 * ::GetSystemMetrics(SM_CXSMICON) + pad.right;
    m_lvPorts.SetColumnWidth(c, width);
    used += width;
  }
  RECT minimum = {0, 0, kStateColumnMinWidth, 0};
  MapDialogRect(&minimum);
  const int frame = ::GetSystemMetrics(SM_CXVSCROLL) + 4;
  m_lvPorts.SetColumnWidth(kEnsembleColumnCount - 1, std::max<int>(minimum.right, listWidth - used - frame));
  m_listWidth = listWidth;
  return used + minimum.right + frame;
}

void CEnsembleDlg::OnSize(UINT nType, int cx, int cy) {
  if (nType != SIZE_MINIMIZED && m_lvPorts.m_hWnd != nullptr) Layout(cx, cy);
}

void CEnsembleDlg::OnGetMinMaxInfo(MINMAXINFO* pInfo) {
  if (m_minTrackSize.cx > 0) pInfo->ptMinTrackSize = {m_minTrackSize.cx, m_minTrackSize.cy};
}
