#pragma once

#include "Framework.h"

// The set window's application: runs the set dialog modally and ends when it closes.
class CveltraskSetApp : public CWinApp {
 public:
  CveltraskSetApp();

  BOOL InitInstance() override;
};

extern CveltraskSetApp theApp;
