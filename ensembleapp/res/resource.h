// Resource identifiers of veltrask-set.rc.
#pragma once

#define IDD_SET_DIALOG 102
#define IDD_NETWORK_PORT 103
#define IDR_MAINFRAME 128

#define IDC_PORTS 1001
#define IDC_READOUT 1002
#define IDC_STOP 1003
#define IDC_FAST 1004
#define IDC_OPEN_REPORT 1005
#define IDC_OPEN_FOLDER 1006
#define IDC_FINDINGS_LABEL 1007
#define IDC_FINDINGS 1008
#define IDC_FOLDER_LABEL 1009
#define IDC_FOLDER 1010
#define IDC_BROWSE 1011
#define IDC_STATUS 1012
#define IDC_PORTS_LABEL 1013
#define IDC_ADD_NETWORK 1014
#define IDC_NETWORK_ADDRESS 1015

#ifndef IDC_STATIC
// Shared by static controls that code never looks up, so it need not be unique; the guard avoids a
// redefinition where the Windows headers already define it.
#define IDC_STATIC (-1)
#endif
