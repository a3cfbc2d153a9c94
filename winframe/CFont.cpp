#include "CFont.h"

#include <cstring>

BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName) {
  DeleteObject();
  LOGFONTA font = {};
  font.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(font.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
  // Tenths of a point to pixels of the screen; a negative height asks for the character height.
  HDC screen = ::GetDC(nullptr);
  font.lfHeight = -::MulDiv(nPointSize, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
  ::ReleaseDC(nullptr, screen);
  m_hObject = ::CreateFontIndirectA(&font);
  return m_hObject != nullptr;
}

BOOL CFont::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  BOOL deleted = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return deleted;
}
