#pragma once

#include <windows.h>

#include <cstddef>

class CCmdTarget;

// Runs a member for one message and gives the message's result.
using MessageHandler = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

// One row of a message map: a window message, or WM_COMMAND or WM_NOTIFY from one control (or
// menu command) with one notification code, and the member that handles it.
struct MessageMapEntry {
  UINT message;
  UINT code;  // WM_COMMAND and WM_NOTIFY only: the notification code (0 for a button click or a menu command)
  UINT id;    // WM_COMMAND and WM_NOTIFY only: the control or command id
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

// WM_NOTIFY with `code` from control `id`: member(NMHDR*) returning the message's result.
template <auto F>
constexpr MessageMapEntry OnNotify(UINT code, UINT id) {
  return {WM_NOTIFY, code, id, [](CCmdTarget& target, WPARAM, LPARAM lParam) -> LRESULT {
            auto* header = reinterpret_cast<NMHDR*>(lParam);  // NOLINT(performance-no-int-to-ptr)
            return (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)(header);
          }};
}

// Any message, e.g. one of the program's own (WM_APP + n): member(WPARAM, LPARAM) returning the
// message's result.
template <auto F>
constexpr MessageMapEntry OnMessage(UINT message) {
  return {message, 0, 0, [](CCmdTarget& target, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)(wParam, lParam);
          }};
}

// WM_SIZE: member(UINT type, int cx, int cy), the new client size.
template <auto F>
constexpr MessageMapEntry OnWmSize() {
  return {WM_SIZE, 0, 0, [](CCmdTarget& target, WPARAM wParam, LPARAM lParam) -> LRESULT {
            (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)(static_cast<UINT>(wParam), LOWORD(lParam),
                                                                       HIWORD(lParam));
            return 0;
          }};
}

// WM_GETMINMAXINFO: member(MINMAXINFO*).
template <auto F>
constexpr MessageMapEntry OnWmGetMinMaxInfo() {
  return {WM_GETMINMAXINFO, 0, 0, [](CCmdTarget& target, WPARAM, LPARAM lParam) -> LRESULT {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);  // NOLINT(performance-no-int-to-ptr)
            (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)(info);
            return 0;
          }};
}

// WM_TIMER: member(UINT_PTR timer id).
template <auto F>
constexpr MessageMapEntry OnWmTimer() {
  return {WM_TIMER, 0, 0, [](CCmdTarget& target, WPARAM wParam, LPARAM) -> LRESULT {
            (static_cast<message_map_detail::ClassOfT<F>&>(target).*F)(static_cast<UINT_PTR>(wParam));
            return 0;
          }};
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
