/*
 * Lets a test act inside a modal dialog that blocks its caller. WhenModal parks a body under a
 * thread timer's id, and the dialog's own message loop later dispatches that timer and runs the
 * body. WhenShown builds on it by arming again until the wanted window is visible. MessageSpy puts
 * its own window procedure in front of a window's, records each message and passes it on.
 */
#include "ModalDriver.h"

#include <map>

namespace {

std::map<UINT_PTR, std::function<void()>>& PendingBodies() {
  static std::map<UINT_PTR, std::function<void()>> bodies;
  return bodies;
}

void CALLBACK RunBody(HWND, UINT, UINT_PTR id, DWORD) {
  // Timers repeat, but a body runs once.
  KillTimer(nullptr, id);
  auto found = PendingBodies().find(id);
  if (found == PendingBodies().end()) return;
  // Taken out of the map before it runs: a body may open another modal dialog and arm further
  // bodies, changing the map while this call is still active.
  std::function<void()> body = std::move(found->second);
  PendingBodies().erase(found);
  body();
}

// The window procedure is a static callback with no object of its own, so it finds the spy here;
// only one can be at work at a time.
MessageSpy* g_spy = nullptr;

}  // namespace

void WhenModal(std::function<void()> body) {
  // A thread timer: any message loop of this thread, a dialog's included, dispatches it.
  UINT_PTR id = SetTimer(nullptr, 0, 1, RunBody);
  // Storing after SetTimer is early enough, because the timer is delivered only by a message loop.
  PendingBodies()[id] = std::move(body);
}

void WhenShown(const char* caption, std::function<void(HWND)> body) {
  WhenModal([caption, body = std::move(body)]() mutable {
    HWND hwnd = FindThreadWindow(caption);
    if (hwnd != nullptr && IsWindowVisible(hwnd))
      body(hwnd);
    else
      WhenShown(caption, std::move(body));
  });
}

HWND FindThreadWindow(const char* caption) {
  struct Search {
    const char* caption;
    HWND found;
  } search{caption, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);  // NOLINT(performance-no-int-to-ptr)
        // TRUE goes on to the next window; FALSE ends the search at the first exact match.
        if (WindowText(hwnd) != s->caption) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string WindowText(HWND hwnd) {
  int length = GetWindowTextLengthA(hwnd);
  // One extra character for the terminating zero, which the resize then cuts off.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(hwnd, text.data(), length + 1)));
  return text;
}

std::vector<std::string> ListLines(HWND listBox) {
  std::vector<std::string> lines;
  int count = static_cast<int>(SendMessageA(listBox, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    std::string line(static_cast<size_t>(SendMessageA(listBox, LB_GETTEXTLEN, i, 0)) + 1, '\0');
    line.resize(static_cast<size_t>(SendMessageA(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()))));
    lines.push_back(line);
  }
  return lines;
}

const char* CloserName(Closer closer) {
  switch (closer) {
    case Closer::OkButton:
      return "OK button";
    case Closer::EscapeKey:
      return "Escape key";
    case Closer::CloseBox:
      return "close box";
  }
  return "?";
}

void PostClose(HWND dialog, Closer closer) {
  switch (closer) {
    case Closer::OkButton:
      // A click: the button notifies the dialog as the mouse would make it.
      PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      break;
    case Closer::EscapeKey: {
      // A key goes to the control with the focus; the dialog's loop turns Escape into a cancel
      // from there.
      HWND focus = GetFocus();
      PostMessageA(focus != nullptr ? focus : dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      break;
    }
    case Closer::CloseBox:
      PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

MessageSpy::~MessageSpy() {
  // Windows already destroyed are skipped; the others get their own procedure back before this
  // object goes.
  for (const Watched& w : m_watched)
    if (IsWindow(w.hwnd)) SetWindowLongPtrA(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w.original));
  if (g_spy == this) g_spy = nullptr;
}

void MessageSpy::Watch(HWND hwnd) {
  g_spy = this;
  LONG_PTR previous = SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageSpy::Proc));
  auto original = reinterpret_cast<WNDPROC>(previous);  // NOLINT(performance-no-int-to-ptr)
  m_watched.push_back({hwnd, original});
}

LRESULT CALLBACK MessageSpy::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = nullptr;
  for (const Watched& w : g_spy->m_watched)
    if (w.hwnd == hwnd) original = w.original;
  // Taken before the message is passed on, so a WM_PAINT event still lists its own window as
  // unpainted.
  std::vector<HWND> unpainted;
  for (const Watched& w : g_spy->m_watched)
    if (GetUpdateRect(w.hwnd, nullptr, FALSE)) unpainted.push_back(w.hwnd);
  Event event{hwnd, message, {}, unpainted};
  if (message == WM_SETTEXT && lParam != 0)
    event.text = reinterpret_cast<const char*>(lParam);  // NOLINT(performance-no-int-to-ptr)
  g_spy->events.push_back(event);
  return CallWindowProcA(original, hwnd, message, wParam, lParam);
}
