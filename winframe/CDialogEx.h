#pragma once

#include "CDialog.h"

// The dialog base the application's dialogs derive from; it behaves as CDialog.
class CDialogEx : public CDialog {
 public:
  using CDialog::CDialog;

  const MessageMap* GetMessageMap() const override;
  // This class's own map, for the maps of derived classes to chain to.
  static constexpr const MessageMap* ClassMessageMap() { return &kMessageMap; }

 private:
  static const MessageMap kMessageMap;
};
