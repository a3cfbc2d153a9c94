#pragma once

#include <windows.h>

// A GDI font the object owns; deleted with the object.
class CFont {
 public:
  CFont() = default;
  ~CFont() { DeleteObject(); }
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Creates a screen font of `nPointSize` tenths of a point in face `lpszFaceName`, default
  // character set, every other attribute zero. False (no handle) when GDI refuses.
  BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName);

  BOOL DeleteObject();
  HFONT GetSafeHandle() const { return m_hObject; }

  HFONT m_hObject = nullptr;
};
