#pragma once

// The dialog framework, for the programs' sources.
#include <windows.h>

#include <commctrl.h>

#include "CButton.h"
#include "CComboBox.h"
#include "CDataExchange.h"
#include "CDialog.h"
#include "CDialogEx.h"
#include "CEdit.h"
#include "CFont.h"
#include "CImageList.h"
#include "CListBox.h"
#include "CListCtrl.h"
#include "CMenu.h"
#include "CPaintDC.h"
#include "CShellManager.h"
#include "CStatic.h"
#include "CString.h"
#include "CWinApp.h"
#include "CWnd.h"
