#pragma once

#include "CWnd.h"

// A list box control.
class CListBox : public CWnd {
 public:
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // Index of the new line, LB_ERR or LB_ERRSPACE.
  int AddString(LPCSTR lpszItem) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
  }
  int GetCount() { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  // Length of line `nIndex` without the terminating zero, LB_ERR for no such line.
  int GetTextLen(int nIndex) { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex))); }
  // Copies line `nIndex` with its terminating zero into `lpszBuffer`, which must hold
  // GetTextLen(nIndex) + 1 characters. Its length, or LB_ERR.
  int GetText(int nIndex, LPSTR lpszBuffer) {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
  }
};
