#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Runs `body` once, as soon as the calling thread's next message loop takes messages: the way
// into a modal dialog's loop, e.g. WhenModal([&] { ...; PostMessage(dlg, ...); }); dlg.DoModal().
// Bodies may nest (a body that opens another modal dialog arms a WhenModal for it first).
void WhenModal(std::function<void()> body);

// Runs `body` with the calling thread's window captioned `caption` once a message loop has
// shown it (a dialog without WS_VISIBLE shows when its loop first runs out of messages).
void WhenShown(const char* caption, std::function<void(HWND)> body);

// The calling thread's top-level window with caption `caption`, or null.
HWND FindThreadWindow(const char* caption);

// A control's text as WM_GETTEXT gives it.
std::string WindowText(HWND hwnd);

// The lines of a list box.
std::vector<std::string> ListLines(HWND listBox);

// Closes a dialog the ways a user does.
enum class Closer { OkButton, EscapeKey, CloseBox };
const char* CloserName(Closer closer);
// Queues the user's action; the dialog's loop acts on it once the caller returns to it.
void PostClose(HWND dialog, Closer closer);

// Records the messages a window receives (subclassing it) until destroyed.
class MessageSpy {
 public:
  struct Event {
    HWND hwnd;
    UINT message;
    std::string text;             // WM_SETTEXT only
    std::vector<HWND> unpainted;  // watched windows with an invalid region waiting for WM_PAINT
  };

  ~MessageSpy();
  void Watch(HWND hwnd);
  std::vector<Event> events;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  struct Watched {
    HWND hwnd;
    WNDPROC original;
  };
  std::vector<Watched> m_watched;
};
