#pragma once

#include <windows.h>

#include <cstddef>

class CCmdTarget;

// Runs a member for one message and gives the message's result.
using MessageHandler = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

// One row of a message map: a window message, or WM_COMMAND from one control (or menu command)
// with one notification code, and the member that handles it.
struct MessageMapEntry {
  UINT message;
  UINT code;  // WM_COMMAND only: the notification code (0 for a button click or a menu command)
  UINT id;    // WM_COMMAND only: the control or command id
  MessageHandler handler;
};

// A class's message map: its rows in the order they are searched, and the map of its base
// class, searched when no row here matches.
struct MessageMap {
  const MessageMap* base;
  const MessageMapEntry* entries;
  size_t count;
};

// Rows for the messages the application handles. Each takes the handling member, e.g.
// OnWmPaint<&CMyDlg::OnPaint>(), and calls it on the object the message is for.
namespace message_map_detail {
template <class>
struct ClassOf;
template <class C, class R, class... Args>
struct ClassOf<R (C::*)(Args...)> {
  using Type = C;
};
template <auto F>
using ClassOfT = typename ClassOf<decltype(F)>::Type;
}  // namespace message_map_detail

// WM_COMMAND with `code` from control or command `id`; the member takes no arguments.
template <auto F>
constexpr MessageMapEntry OnCommandNotify(UINT code, UINT id) {
  return {WM_COMMAND, code, id, [](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
            (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)();
            return 0;
          }};
}

// A menu or accelerator command (notification code 0).
template <auto F>
constexpr MessageMapEntry OnCommand(UINT id) {
  return OnCommandNotify<F>(0, id);
}

template <auto F>
constexpr MessageMapEntry OnBnClicked(UINT id) {
  return OnCommandNotify<F>(BN_CLICKED, id);
}

template <auto F>
constexpr MessageMapEntry OnCbnSelchange(UINT id) {
  return OnCommandNotify<F>(CBN_SELCHANGE, id);
}

// WM_SYSCOMMAND: member(UINT command id, LPARAM).
template <auto F>
constexpr MessageMapEntry OnWmSysCommand() {
  return {WM_SYSCOMMAND, 0, 0, [](CCmdTarget& target, WPARAM wParam, LPARAM lParam) -> LRESULT {
            (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)(static_cast<UINT>(wParam), lParam);
            return 0;
          }};
}

// WM_PAINT: member().
template <auto F>
constexpr MessageMapEntry OnWmPaint() {
  return {WM_PAINT, 0, 0, [](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
            (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)();
            return 0;
          }};
}

// WM_QUERYDRAGICON: member() returning the cursor (icon) to drag.
template <auto F>
constexpr MessageMapEntry OnWmQueryDragIcon() {
  return {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<message_map_detail::ClassOfT<F>&>(target).*F)());
          }};
}
