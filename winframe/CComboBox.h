#pragma once

#include "CWnd.h"

// A combo box control.
class CComboBox : public CWnd {
 public:
  // Index of the new item (sorted in, for a CBS_SORT box), or CB_ERR.
  int AddString(LPCSTR lpszString) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
  }
  // Selects item `nSelect`; an index outside the items clears the selection (and gives CB_ERR).
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect))); }
  // Index of the selected item, CB_ERR without a selection.
  int GetCurSel() { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
};
