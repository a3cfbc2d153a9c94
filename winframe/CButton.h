#pragma once

#include "CWnd.h"

// A push button, check box or radio button.
class CButton : public CWnd {
 public:
  // BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE.
  int GetCheck() { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
};
