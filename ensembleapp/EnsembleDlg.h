#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "EnsembleRows.h"
#include "EnsembleWorker.h"
#include "Framework.h"
#include "resource.h"

// Posted by the label editor when it ends: wParam TRUE keeps the text, lParam nonzero when a key
// ended it.
constexpr UINT WM_END_LABEL_EDIT = WM_APP + 2;

// The path of `name` in `folder` ("" for the current one).
std::string InFolder(const std::string& folder, const std::string& name);

// The set window: the ports with a check box and a label each, Read out and Stop, the set file
// (Open set, Save set), the set checks, the log folder, the approved folder with Approve, and the
// status line. The rows and their texts come from EnsembleRows; the read-out runs on
// a worker thread whose progress arrives as posted messages, so the window never waits.
class CEnsembleDlg : public CDialogEx {
 public:
  explicit CEnsembleDlg(CWnd* pParent = nullptr);
  ~CEnsembleDlg() override;

  enum { IDD = IDD_SET_DIALOG };

  const MessageMap* GetMessageMap() const override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter presses the default button (Read out); the dialog never ends by IDOK.
  void OnOK() override {}
  // Escape and the close box: while a set runs, asks once, then stops it and closes when it has
  // ended.
  void OnCancel() override;

  void OnSize(UINT nType, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* pInfo);
  void OnTimer(UINT_PTR nIDEvent);
  void OnBnClickedReadOut();
  void OnBnClickedStop();
  void OnBnClickedFast();
  void OnBnClickedBrowse();
  void OnBnClickedOpenReport();
  void OnBnClickedOpenFolder();
  void OnBnClickedAddNetwork();
  void OnBnClickedOpenSet();
  void OnBnClickedSaveSet();
  void OnBnClickedApprove();
  void OnBnClickedBrowseApproved();
  // The label editor has ended: wParam is TRUE to keep what was typed.
  LRESULT OnEndLabelEdit(WPARAM wParam, LPARAM lParam);
  LRESULT OnPortsKeyDown(NMHDR* pHeader);
  LRESULT OnPortsItemChanged(NMHDR* pHeader);
  LRESULT OnPortsDoubleClick(NMHDR* pHeader);
  // The worker's progress: everything queued since the last one.
  LRESULT OnEnsembleProgress(WPARAM wParam, LPARAM lParam);

  CListCtrl m_lvPorts;
  CButton m_btnReadOut;
  CButton m_btnStop;
  CButton m_chkFast;
  CButton m_btnOpenReport;
  CButton m_btnOpenFolder;
  CButton m_btnBrowse;
  CButton m_btnAddNetwork;
  CButton m_btnOpenSet;
  CButton m_btnSaveSet;
  CButton m_btnApprove;
  CButton m_btnBrowseApproved;
  CEdit m_edApproved;
  CListBox m_lbFindings;
  CEdit m_edFolder;
  CStatic m_ctlStatus;
  CImageList m_images;
  HICON m_hIcon;

 private:
  void Layout(int cx, int cy);
  // Sizes the columns to a list this wide; returns the width they need in all.
  int SizeColumns(int listWidth);
  void WidenForColumns();
  void FillPorts();
  // Brings row `row` of the list view up to the model; only cells that changed are set.
  void ShowRow(size_t row);
  void ShowFindings();
  void ShowStatus();
  void UpdateButtons();
  // The checks, the network ports, Fast and the folder as the registry keeps them.
  void LoadSettings();
  void StoreChecks();
  void NetworkPortsChanged();
  void StoreNetworkPorts();
  void SetFolder(const std::string& folder);
  void StoreLabels();
  void StoreFolder();
  // Takes the approved folder, remembers it and compares the rows with it (LoadApproved).
  void SetApprovedFolder(const std::string& folder);
  // Reads the approved folder anew and compares every row read out with it; false, the status
  // line saying why, when it cannot be read (the rows are then compared with nothing).
  bool LoadApproved();
  void ShowSetFile();
  // Remembers the set file last opened or saved, and names it over the list.
  void SetSetFile(const std::string& path);
  // The folder picked in the system's folder picker, opened at `start`; "" when cancelled.
  std::string PickFolder(const char* title, const std::string& start);
  // The file name picked in the system's Open or Save box; "" when cancelled.
  std::string PickSetFile(bool save);
  // Opens an edit box over the row's label cell; Enter or leaving it keeps the text, Escape
  // drops it.
  void BeginLabelEdit(int item);
  // Draws every row and the list's columns anew after the rows changed as a whole.
  void RowsChanged();
  // Ends the set's time; what follows a set whether it ended, stopped or never began.
  void EnsembleOver();

  EnsembleRows m_rows;
  std::unique_ptr<EnsembleWorker> m_worker;                                // the set running or just ended
  std::vector<std::array<std::string, kEnsembleColumnCount>> m_cellTexts;  // the texts the list view holds
  std::vector<int> m_cellImages;
  std::string m_folder;
  std::string m_approvedFolder;  // "" when none was picked
  std::string m_setFolder;       // the log folder of the last set, where the logs Approve takes are
  std::string m_setFile;         // the set file last opened or saved; "" before one
  HWND m_labelEdit = nullptr;    // the label editor while it is open
  int m_labelItem = -1;          // the row whose label it edits
  std::string m_reportPath;      // the last set's report page; "" before one was written
  bool m_filling = false;        // rows are being inserted: their check notifications are no user's
  bool m_closeAfterStop = false;
  ULONGLONG m_startTick = 0;
  ULONGLONG m_endTick = 0;
  SIZE m_minTrackSize = {0, 0};
  int m_listWidth = 0;

  static const MessageMap kMessageMap;
  static const MessageMapEntry kMessageEntries[];
};
