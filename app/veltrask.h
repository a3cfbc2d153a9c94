#pragma once

#include "Framework.h"

// The application: runs the main dialog modally and ends when it closes.
class CveltraskApp : public CWinApp {
 public:
  CveltraskApp();
  ~CveltraskApp() override = default;

  const MessageMap* GetMessageMap() const override;
  BOOL InitInstance() override;

 private:
  static const MessageMap kMessageMap;
  static const MessageMapEntry kMessageEntries[];
};

extern CveltraskApp theApp;
