#pragma once

#include "Framework.h"

// The About box, opened from the main dialog's system menu.
class CAboutDlg : public CDialogEx {
 public:
  CAboutDlg();
  ~CAboutDlg() override = default;

  const MessageMap* GetMessageMap() const override;

 private:
  static const MessageMap kMessageMap;
};
