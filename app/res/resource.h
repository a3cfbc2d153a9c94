// Resource identifiers of veltrask.rc.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VELTRASK_DIALOG 102
#define IDR_MAINFRAME 128

// System-menu command; system commands keep their low four bits clear.
#define IDM_ABOUTBOX 0x0010

#define IDC_GET 4
#define IDC_COMPORT 1001
#define IDC_TITLE 1002
#define IDC_STATUS 1003
#define IDC_INSTRUCTIONS 1004
#define IDC_INFO_LIST 1006
#define IDC_PARAM_LIST 1007

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
