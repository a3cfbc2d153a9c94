#pragma once

#include <commctrl.h>

#include <string>

#include "CWnd.h"

// A list-view control, one small call per message it is sent; items are addressed by index,
// subitem 0 being the item's own text.
class CListCtrl : public CWnd {
 public:
  // LVS_EX_ styles: those in `dwMask` become those of `dwExStyle`.
  void SetExtendedStyle(DWORD dwExStyle, DWORD dwMask) {
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, dwMask, static_cast<LPARAM>(dwExStyle));
  }
  // Index of the new column, -1 on failure.
  int InsertColumn(int nCol, LPCSTR lpszHeading, int nFormat, int nWidth) {
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = nFormat;
    column.cx = nWidth;
    column.pszText = const_cast<LPSTR>(lpszHeading);
    column.iSubItem = nCol;
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&column)));
  }
  BOOL SetColumnWidth(int nCol, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
  }
  int GetColumnWidth(int nCol) { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol))); }
  // Pixels the text takes in the control's font.
  int GetStringWidth(LPCSTR lpsz) {
    return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(lpsz)));
  }
  // Index of the new item, -1 on failure.
  int InsertItem(int nItem, LPCSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0); }
  // The same with the item's image in the small-icon list (I_IMAGENONE for none).
  int InsertItem(int nItem, LPCSTR lpszItem, int nImage) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, nImage);
  }
  int InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, int nImage) {
    LVITEMA item = {};
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  }
  BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText) {
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
  }
  // The same for a text in UTF-16 (a label in any script).
  BOOL SetItemText(int nItem, int nSubItem, LPCWSTR lpszText) {
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
  }
  // The cell's rectangle in the control's client coordinates (LVIR_BOUNDS, LVIR_LABEL).
  BOOL GetSubItemRect(int nItem, int nSubItem, int nArea, RECT& rect) {
    rect = {};
    rect.top = nSubItem;
    rect.left = nArea;
    return static_cast<BOOL>(
        SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&rect)));
  }
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
  }
  std::string GetItemText(int nItem, int nSubItem) {
    char buffer[1024] = {};
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(sizeof buffer);
    const auto length =
        static_cast<int>(SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  }
  // The item's image in the small-icon list; I_IMAGENONE for none.
  BOOL SetItemImage(int nItem, int nImage) {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = nItem;
    item.iImage = nImage;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  }
  int GetItemCount() { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // The check box of an item (LVS_EX_CHECKBOXES).
  BOOL GetCheck(int nItem) {
    return ((SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), LVIS_STATEIMAGEMASK) >> 12) - 1) > 0;
  }
  BOOL SetCheck(int nItem, BOOL bCheck) {
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  BOOL SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEMA item = {};
    item.state = nState;
    item.stateMask = nMask;
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
  }
  // The next item after `nItem` (-1: from the start) with the LVNI_ flags, -1 when none.
  int GetNextItem(int nItem, int nFlags) {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
  }
  // Gives the control image list `hImageList` as list `nImageListType` (LVSIL_SMALL, ...); the
  // previous one, which the caller keeps owning.
  HIMAGELIST SetImageList(HIMAGELIST hImageList, int nImageListType) {
    return reinterpret_cast<HIMAGELIST>(  // NOLINT(performance-no-int-to-ptr)
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(hImageList)));
  }
};
