#pragma once

#include <string>

#include "Framework.h"
#include "Readout.h"
#include "resource.h"

// The main dialog: port selector, Get, the info and parameter lists and the status text.
// The read-out state and the Get sequence come from Readout; the dialog names the state as its
// framework does and shows it on its controls.
class CveltraskDlg : public CDialogEx, public Readout {
 public:
  explicit CveltraskDlg(CWnd* pParent = nullptr);
  ~CveltraskDlg() override;

  enum { IDD = IDD_VELTRASK_DIALOG };

  const MessageMap* GetMessageMap() const override;

  // The read-out state (Readout's members).
  int32_t& m_nComPort = comPort;
  int32_t& m_nSerialNumber = values.identity.serialNumber;
  int32_t& m_nModelCode = values.identity.modelCode;
  std::string (&m_strInfo)[kInfoLineCount] = infoLines;
  char (&m_szLogFileName)[sizeof logFileName] = logFileName;
  // Where the log goes; the current working directory unless a test points it elsewhere.
  std::string& m_logFolder = logFolder;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnBnClickedGet();
  void OnCbnSelchangeComPort();

  // Display operations of the read-out. It runs inside OnBnClickedGet without returning to the
  // message loop, so each one paints at once what it changed.
  void SetStatusText(const std::string& text) override;
  void ResetList(ReadoutList list) override;
  void AddListLine(ReadoutList list, const std::string& line) override;
  void RepaintList(ReadoutList list) override;
  int ListLineCount(ReadoutList list) override;
  std::string ListLine(ReadoutList list, int index) override;

  CStatic m_ctlStatus;
  CComboBox m_cbComPort;
  CListBox m_lbInfo;
  CListBox m_lbParameters;
  CFont m_listFont;
  LPCSTR m_pszSection = nullptr;
  HICON m_hIcon;

 private:
  CListBox& ListBox(ReadoutList list) { return list == ReadoutList::Info ? m_lbInfo : m_lbParameters; }

  static const MessageMap kMessageMap;
  static const MessageMapEntry kMessageEntries[];
};
