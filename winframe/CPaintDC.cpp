/*
 * Pairs BeginPaint with EndPaint over one object's lifetime and shows each icon draw to an
 * optional observer before performing it.
 */
#include "CPaintDC.h"

#include "CWnd.h"

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd), m_hDC(::BeginPaint(m_hWnd, &m_ps)) {}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

std::function<void(int x, int y, HICON hIcon)> CPaintDC::s_drawIconObserver;

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
  if (s_drawIconObserver) s_drawIconObserver(x, y, hIcon);
  return ::DrawIcon(m_hDC, x, y, hIcon);
}
