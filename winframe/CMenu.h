#pragma once

#include <windows.h>

// A menu handle the program does not own (e.g. a window's system menu).
class CMenu {
 public:
  HMENU m_hMenu = nullptr;

  // Appends an item: MF_SEPARATOR, or MF_STRING with a command id and a text.
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
  }
};
