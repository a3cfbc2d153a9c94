#pragma once

#include <windows.h>

#include <functional>

class CWnd;

// The paint context of one WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;

  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON hIcon);

  // Sees every DrawIcon call with its arguments: tests check where a dialog draws, which no
  // window message tells. Empty in the program.
  static std::function<void(int x, int y, HICON hIcon)> s_drawIconObserver;

  PAINTSTRUCT m_ps = {};

 private:
  HWND m_hWnd;
  HDC m_hDC;
};
