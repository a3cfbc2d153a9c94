/*
 * Shows the IDD_ABOUTBOX template; with no rows of its own, messages go to CDialogEx's map.
 */
#include "AboutDlg.h"

#include "resource.h"

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

const MessageMap CAboutDlg::kMessageMap = {CDialogEx::ClassMessageMap(), nullptr, 0};

const MessageMap* CAboutDlg::GetMessageMap() const { return &kMessageMap; }
