// The program's entry point. Part of the executable itself, not of the framework library:
// the C runtime's startup looks for WinMain after the program's own libraries.
#include <windows.h>

#include "CWinApp.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 1;
  app->m_hInstance = hInstance;
  // The application runs its dialog inside InitInstance and returns FALSE; there is no message
  // loop to run afterwards.
  app->InitInstance();
  return 0;
}
