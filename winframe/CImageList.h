#pragma once

#include <windows.h>

#include <commctrl.h>

// An image list the object owns; destroyed with the object unless a control was given it to own.
class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // A list of `cx` x `cy` images (ILC_ flags), room for `nInitial`, growing by `nGrow`.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    DeleteImageList();
    m_hImageList = ::ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
  }
  // Index of the new image, -1 when it could not be added.
  int Add(HICON hIcon) { return ::ImageList_AddIcon(m_hImageList, hIcon); }
  BOOL DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    BOOL deleted = ::ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return deleted;
  }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  HIMAGELIST m_hImageList = nullptr;
};
