// veltrask-probe: reads another program's dialog the way scripts/wine-gui-test needs it.
// Texts come through InternalGetWindowText, which answers while the dialog's thread is busy in
// a handler (WM_GETTEXT would wait for it); list and combo box contents through
// SendMessageTimeout, which the system marshals between processes; list-view items through
// memory placed in the target process (their messages carry pointers the system does not
// marshal). Line feeds in texts are printed as \n so that every text stays on one line.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr UINT kTimeoutMs = 5000;

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "veltrask-probe: %s\n", text.c_str());
  std::exit(1);
}

HWND ParseHwnd(const char* text) {
  const auto value = static_cast<uintptr_t>(std::strtoull(text, nullptr, 0));
  return reinterpret_cast<HWND>(value);  // NOLINT(performance-no-int-to-ptr)
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Narrow(const wchar_t* text, int length) {
  if (length <= 0) return std::string();
  int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::string InternalText(HWND hwnd) {
  wchar_t buffer[1024];
  int length = InternalGetWindowText(hwnd, buffer, static_cast<int>(std::size(buffer)));
  return Narrow(buffer, length);
}

HWND Control(HWND dialog, const char* id) {
  HWND control = GetDlgItem(dialog, std::atoi(id));
  if (control == nullptr) Fail(std::string("no control ") + id);
  return control;
}

// Messages go out as Unicode: the controls are Unicode windows, and Wine does not convert
// the text of an ANSI message correctly between processes.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeoutMs, &result))
    Fail("the window did not answer message " + std::to_string(message));
  return static_cast<LRESULT>(result);
}

// An item text of a list or combo box: the length message, then the text message.
std::string ItemText(HWND control, UINT lengthMessage, UINT textMessage, int index) {
  LRESULT length = Send(control, lengthMessage, static_cast<WPARAM>(index));
  if (length < 0) Fail("no item " + std::to_string(index));
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT copied = Send(control, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  return Narrow(text.data(), copied < 0 ? 0 : static_cast<int>(copied));
}

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  int count = static_cast<int>(Send(list, LB_GETCOUNT));
  lines.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 0; i < count; ++i) lines.push_back(ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, i));
  return lines;
}

// Reads a list view of another process. Its item messages carry pointers, which the system does
// not marshal: the LVITEM and its text buffer are placed in the target process's memory.
class RemoteListView {
 public:
  explicit RemoteListView(HWND list) : m_list(list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (m_process == nullptr) Fail("cannot open the list view's process");
    m_remote = static_cast<char*>(VirtualAllocEx(m_process, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE));
    if (m_remote == nullptr) Fail("cannot place memory in the list view's process");
  }
  ~RemoteListView() {
    VirtualFreeEx(m_process, m_remote, 0, MEM_RELEASE);
    CloseHandle(m_process);
  }
  RemoteListView(const RemoteListView&) = delete;
  RemoteListView& operator=(const RemoteListView&) = delete;

  int Count() { return static_cast<int>(Send(m_list, LVM_GETITEMCOUNT)); }
  int Columns() {
    const auto header = reinterpret_cast<HWND>(Send(m_list, LVM_GETHEADER));  // NOLINT(performance-no-int-to-ptr)
    return static_cast<int>(Send(header, HDM_GETITEMCOUNT));
  }
  bool Checked(int item) {
    return ((Send(m_list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK) >> 12) == 2);
  }
  bool Selected(int item) { return Send(m_list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) != 0; }

  std::string ItemText(int item, int subItem) {
    LVITEMW lv = {};
    lv.iSubItem = subItem;
    lv.pszText = reinterpret_cast<LPWSTR>(m_remote + sizeof(LVITEMW));
    lv.cchTextMax = kTextChars;
    Put(lv);
    const LRESULT length =
        Send(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(m_remote));
    return TextBack(length);
  }
  int Image(int item) {
    LVITEMW lv = {};
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    Put(lv);
    if (!Send(m_list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(m_remote))) Fail("no item " + std::to_string(item));
    ReadProcessMemory(m_process, m_remote, &lv, sizeof lv, nullptr);
    return lv.iImage;
  }
  // The middle of the item's label on the screen, for a mouse click.
  POINT ItemPoint(int item) {
    RECT rect = {LVIR_LABEL, 0, 0, 0};
    if (!WriteProcessMemory(m_process, m_remote, &rect, sizeof rect, nullptr)) Fail("cannot write to the process");
    if (!Send(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(m_remote)))
      Fail("no item " + std::to_string(item));
    ReadProcessMemory(m_process, m_remote, &rect, sizeof rect, nullptr);
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(m_list, &point);
    return point;
  }
  std::string ColumnTitle(int column) {
    LVCOLUMNW lc = {};
    lc.mask = LVCF_TEXT;
    lc.pszText = reinterpret_cast<LPWSTR>(m_remote + sizeof(LVITEMW));
    lc.cchTextMax = kTextChars;
    WriteProcessMemory(m_process, m_remote, &lc, sizeof lc, nullptr);
    if (!Send(m_list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(m_remote))) return "";
    wchar_t text[kTextChars] = {};
    ReadProcessMemory(m_process, m_remote + sizeof(LVITEMW), text, sizeof text, nullptr);
    text[kTextChars - 1] = L'\0';
    return Narrow(text, static_cast<int>(wcslen(text)));
  }

 private:
  static constexpr int kTextChars = 1024;
  static constexpr size_t kSize = sizeof(LVITEMW) + kTextChars * sizeof(wchar_t);

  void Put(const LVITEMW& lv) {
    if (!WriteProcessMemory(m_process, m_remote, &lv, sizeof lv, nullptr))
      Fail("cannot write to the list view's process");
  }
  std::string TextBack(LRESULT length) {
    wchar_t text[kTextChars] = {};
    const int n = std::clamp(static_cast<int>(length), 0, kTextChars - 1);
    ReadProcessMemory(m_process, m_remote + sizeof(LVITEMW), text, static_cast<SIZE_T>(n) * sizeof(wchar_t), nullptr);
    return Narrow(text, n);
  }

  HWND m_list;
  HANDLE m_process = nullptr;
  char* m_remote = nullptr;
};

struct TopLevel {
  const char* caption;
  HWND found;
};

HWND FindTopLevel(const char* caption) {
  TopLevel search{caption, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<TopLevel*>(param);  // NOLINT(performance-no-int-to-ptr)
        if (!IsWindowVisible(hwnd) || InternalText(hwnd) != s->caption) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int WaitWindow(int argc, char** argv) {
  if (argc < 3) Fail("wait-window CAPTION [SECONDS]");
  double seconds = argc > 3 ? std::atof(argv[3]) : 20;
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(50)) {
    if (HWND hwnd = FindTopLevel(argv[2])) {
      std::printf("0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
      return 0;
    }
  }
  Fail(std::string("no window \"") + argv[2] + "\"");
}

int Gone(int argc, char** argv) {
  if (argc < 3) Fail("gone HWND [SECONDS]");
  HWND hwnd = ParseHwnd(argv[2]);
  double seconds = argc > 3 ? std::atof(argv[3]) : 10;
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(50))
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return 0;
  Fail("the window is still there");
}

// Prints each new text of a control, with the milliseconds since the start, until a text begins
// with one of the given prefixes.
int Watch(int argc, char** argv) {
  if (argc < 6) Fail("watch HWND ID SECONDS PREFIX...");
  HWND control = Control(ParseHwnd(argv[2]), argv[3]);
  double seconds = std::atof(argv[4]);
  std::string last = InternalText(control);
  DWORD start = GetTickCount();
  for (; GetTickCount() - start < seconds * 1000; Sleep(5)) {
    if (!IsWindow(control)) Fail("the window went away");
    std::string text = InternalText(control);
    if (text == last) continue;
    last = text;
    std::printf("%lu %s\n", static_cast<unsigned long>(GetTickCount() - start), Escape(text).c_str());
    std::fflush(stdout);
    for (int i = 5; i < argc; ++i)
      if (text.compare(0, std::strlen(argv[i]), argv[i]) == 0) return 0;
  }
  Fail("no final text in time");
}

int Text(int argc, char** argv) {
  if (argc < 4) Fail("text HWND ID");
  std::printf("%s\n", Escape(InternalText(Control(ParseHwnd(argv[2]), argv[3]))).c_str());
  return 0;
}

// A control's text through WM_GETTEXT, for controls that keep their text themselves (an edit).
int GetText(int argc, char** argv) {
  if (argc < 4) Fail("gettext HWND ID");
  HWND control = Control(ParseHwnd(argv[2]), argv[3]);
  std::wstring text(static_cast<size_t>(Send(control, WM_GETTEXTLENGTH)) + 1, L'\0');
  const LRESULT copied = Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  std::printf("%s\n", Escape(Narrow(text.data(), static_cast<int>(copied))).c_str());
  return 0;
}

int List(int argc, char** argv) {
  if (argc < 4) Fail("list HWND ID");
  for (const std::string& line : ListLines(Control(ParseHwnd(argv[2]), argv[3])))
    std::printf("[%s]\n", Escape(line).c_str());
  return 0;
}

// A list view's column titles, then one line per row: check box (x or -), marker (! when the
// row has an image, - when not), selection (s or -), then every column's text, all separated by |.
int ListView(int argc, char** argv) {
  if (argc < 4) Fail("listview HWND ID");
  RemoteListView list(Control(ParseHwnd(argv[2]), argv[3]));
  const int columns = list.Columns();
  std::string titles = "columns";
  for (int c = 0; c < columns; ++c) titles += "|" + list.ColumnTitle(c);
  std::printf("%s\n", titles.c_str());
  for (int i = 0, count = list.Count(); i < count; ++i) {
    std::string line = list.Checked(i) ? "x" : "-";
    line += list.Image(i) >= 0 ? "|!" : "|-";
    line += list.Selected(i) ? "|s" : "|-";
    for (int c = 0; c < columns; ++c) line += "|" + Escape(list.ItemText(i, c));
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// Where to click on item ITEM of a list view: a screen point inside its label.
int ItemPoint(int argc, char** argv) {
  if (argc < 5) Fail("itempoint HWND ID ITEM");
  RemoteListView list(Control(ParseHwnd(argv[2]), argv[3]));
  const POINT point = list.ItemPoint(std::atoi(argv[4]));
  std::printf("%ld %ld\n", point.x, point.y);
  return 0;
}

// Whether a check box is checked.
int Check(int argc, char** argv) {
  if (argc < 4) Fail("check HWND ID");
  const LRESULT state = Send(Control(ParseHwnd(argv[2]), argv[3]), BM_GETCHECK);
  std::printf("%s\n", state == BST_CHECKED ? "checked" : state == BST_UNCHECKED ? "unchecked" : "indeterminate");
  return 0;
}

// An idle window in a process of its own, in the same Wine session: asked the same empty message
// at the same instant as the window under test, its answer is what the machine (processes
// queued for two cores, the wineserver that carries every message between processes) took
// then, since it does nothing else. The process ends with the probe that started it.
class ControlWindow {
 public:
  ControlWindow() {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) Fail("no pipe for the control window");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" control-window " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      Fail("the control window's process did not start");
    CloseHandle(writeEnd);
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    char text[64] = {};
    DWORD got = 0, n = 0;
    while (got + 1 < sizeof text && ReadFile(readEnd, text + got, 1, &n, nullptr) && n == 1 && text[got] != '\n') ++got;
    CloseHandle(readEnd);
    text[got] = '\0';
    m_hwnd = ParseHwnd(text);
    if (!IsWindow(m_hwnd)) Fail("no control window");
  }
  ~ControlWindow() {
    TerminateProcess(m_process, 0);
    WaitForSingleObject(m_process, 10000);
    CloseHandle(m_process);
  }
  HWND Handle() const { return m_hwnd; }

  // The control window's side: shows nothing, answers what it is sent until `parent` ends.
  static int Serve(int argc, char** argv) {
    if (argc < 3) Fail("control-window PID");
    HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    if (parent == nullptr) Fail("no parent process");
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"veltrask-probe control", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
    if (hwnd == nullptr) Fail("no control window");
    std::printf("0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    std::fflush(stdout);
    while (MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return 0;
  }

 private:
  HANDLE m_process = nullptr;
  HWND m_hwnd = nullptr;
};

// Asks a window an empty message from a thread of its own, when told, and notes when the answer
// came; so two windows are asked at one instant.
class Asker {
 public:
  explicit Asker(HWND hwnd)
      : m_hwnd(hwnd),
        m_go(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        m_thread(CreateThread(nullptr, 0, &Asker::Run, this, 0, nullptr)) {}
  ~Asker() {
    m_stop = 1;
    SetEvent(m_go);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_go);
    CloseHandle(m_done);
  }
  void Ask() { SetEvent(m_go); }
  // When the answer came (QueryPerformanceCounter); 0 when none came within 10 s.
  LONG64 Answered() {
    WaitForSingleObject(m_done, INFINITE);
    return m_answered;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    Asker& a = *static_cast<Asker*>(self);
    for (;;) {
      WaitForSingleObject(a.m_go, INFINITE);
      if (a.m_stop) return 0;
      DWORD_PTR result = 0;
      LARGE_INTEGER t = {};
      if (SendMessageTimeoutW(a.m_hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) QueryPerformanceCounter(&t);
      a.m_answered = t.QuadPart;
      SetEvent(a.m_done);
    }
  }

  HWND m_hwnd;
  HANDLE m_go;
  HANDLE m_done;
  LONG64 m_answered = 0;
  volatile LONG m_stop = 0;
  HANDLE m_thread;  // last: its thread may use every member above
};

// Sends the window an empty message every MS ms for SECONDS, until it goes or, with ID and TEXT,
// until control ID's text holds TEXT, and at the same instant the same message to an idle
// control window (ControlWindow). Prints the longest answer of the window and how many messages
// were sent; how many of them the control answered over kControlMs (the machine was slow then:
// the window's answer is not judged) and the longest of the window's other answers; the
// control's longest answer.
int Respond(int argc, char** argv) {
  if (argc < 4) Fail("respond HWND SECONDS [MS [ID TEXT]]");
  HWND hwnd = ParseHwnd(argv[2]);
  const double seconds = std::atof(argv[3]);
  const DWORD interval = argc > 4 ? static_cast<DWORD>(std::atoi(argv[4])) : 20;
  HWND watched = argc > 6 ? Control(hwnd, argv[5]) : nullptr;
  LARGE_INTEGER frequency, start, t0, t1;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const auto since = [&](LONG64 from, LONG64 to) {
    return 1000.0 * static_cast<double>(to - from) / static_cast<double>(frequency.QuadPart);
  };
  constexpr double kControlMs = 20;
  ControlWindow control;
  Asker asker(control.Handle());
  double longest = 0, longestJudged = 0, longestControl = 0;
  long probes = 0, late = 0;
  for (;;) {
    QueryPerformanceCounter(&t0);
    if (since(start.QuadPart, t0.QuadPart) > seconds * 1000 || !IsWindow(hwnd)) break;
    if (watched != nullptr && InternalText(watched).find(argv[6]) != std::string::npos) break;
    QueryPerformanceCounter(&t0);
    asker.Ask();
    DWORD_PTR result = 0;
    const BOOL answered = SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    QueryPerformanceCounter(&t1);
    const LONG64 controlAnswered = asker.Answered();
    if (!answered && IsWindow(hwnd)) Fail("the window did not answer within 10 s");
    if (controlAnswered == 0) Fail("the control window did not answer within 10 s");
    const double answer = since(t0.QuadPart, t1.QuadPart);
    const double controlAnswer = since(t0.QuadPart, controlAnswered);
    longest = std::max(longest, answer);
    longestControl = std::max(longestControl, controlAnswer);
    if (controlAnswer > kControlMs)
      ++late;
    else
      longestJudged = std::max(longestJudged, answer);
    ++probes;
    Sleep(interval);
  }
  std::printf(
      "longest %.1f ms over %ld messages; %ld while the control was over %.0f ms, the others at most %.1f ms; "
      "the control at most %.1f ms\n",
      longest, probes, late, kControlMs, longestJudged, longestControl);
  return 0;
}

int Combo(int argc, char** argv) {
  if (argc < 4) Fail("combo HWND ID");
  HWND combo = Control(ParseHwnd(argv[2]), argv[3]);
  std::printf("selection %d\n", static_cast<int>(Send(combo, CB_GETCURSEL)));
  int count = static_cast<int>(Send(combo, CB_GETCOUNT));
  for (int i = 0; i < count; ++i) std::printf("[%s]\n", ItemText(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, i).c_str());
  return 0;
}

// The control id of the focus in the window's thread; 0 when the focus is elsewhere.
int Focus(int argc, char** argv) {
  if (argc < 3) Fail("focus HWND");
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(ParseHwnd(argv[2]), nullptr), &info)) Fail("no thread info");
  std::printf("%d\n", info.hwndFocus != nullptr ? GetDlgCtrlID(info.hwndFocus) : 0);
  return 0;
}

int State(int argc, char** argv) {
  if (argc < 3) Fail("state HWND [ID]");
  HWND hwnd = argc > 3 ? Control(ParseHwnd(argv[2]), argv[3]) : ParseHwnd(argv[2]);
  if (!IsWindow(hwnd)) {
    std::printf("gone\n");
    return 0;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  std::printf("%s %s %ld %ld %ld %ld\n", IsWindowVisible(hwnd) ? "visible" : "hidden",
              IsWindowEnabled(hwnd) ? "enabled" : "disabled", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

int Windows(int, char**) {
  EnumWindows(
      [](HWND hwnd, LPARAM) -> BOOL {
        if (!IsWindowVisible(hwnd)) return TRUE;
        char className[64] = {};
        GetClassNameA(hwnd, className, sizeof className);
        std::printf("0x%llx %s [%s] owner 0x%llx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)),
                    className, Escape(InternalText(hwnd)).c_str(),
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(GetWindow(hwnd, GW_OWNER))));
        return TRUE;
      },
      0);
  return 0;
}

// What the prefix makes of a font request: the face it picked, whether it is fixed-pitch, and
// the widths of ten narrow and ten wide letters.
int Font(int argc, char** argv) {
  if (argc < 4) Fail("font FACE TENTHS_OF_A_POINT");
  HDC dc = GetDC(nullptr);
  LOGFONTA lf = {};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -MulDiv(std::atoi(argv[3]), GetDeviceCaps(dc, LOGPIXELSY), 720);
  std::strncpy(lf.lfFaceName, argv[2], LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof face, face);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SIZE narrow, wide;
  GetTextExtentPoint32A(dc, "iiiiiiiiii", 10, &narrow);
  GetTextExtentPoint32A(dc, "WWWWWWWWWW", 10, &wide);
  // TMPF_FIXED_PITCH set means variable pitch.
  std::printf("face %s\npitch %s\nnarrow %ld\nwide %ld\n", face,
              (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? "variable" : "fixed", narrow.cx, wide.cx);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return 0;
}

// Checks on a screenshot that the values of a list's lines stand in one column. The lines put
// a 20-character label, a blank and the value at index 21. In a fixed-pitch face the right end
// of a line's ink lies at x0 + length * pitch for every line; a fit of line ends against line
// lengths gives x0 and the pitch, and every value must start where index 21 then lies.
int Columns(int argc, char** argv) {
  if (argc < 7) Fail("columns HWND ID GRAY_RAW_FILE SCREEN_WIDTH SCREEN_HEIGHT");
  HWND list = Control(ParseHwnd(argv[2]), argv[3]);
  const int screenWidth = std::atoi(argv[5]), screenHeight = std::atoi(argv[6]);
  std::ifstream in(argv[4], std::ios::binary);
  std::vector<unsigned char> shot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (shot.size() != static_cast<size_t>(screenWidth) * screenHeight) Fail("the screenshot has the wrong size");

  RECT client;
  GetClientRect(list, &client);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const int itemHeight = static_cast<int>(Send(list, LB_GETITEMHEIGHT));
  const int top = static_cast<int>(Send(list, LB_GETTOPINDEX));
  const std::vector<std::string> lines = ListLines(list);
  auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < screenWidth && y < screenHeight &&
           shot[static_cast<size_t>(y) * screenWidth + x] < 128;
  };

  // Visible rows that hold a value: something after the blank at index 20.
  struct Row {
    int y0;
    double length;
    int right = -1;       // last column with ink
    int valueStart = -1;  // first column with ink at or after the value's expected place
  };
  std::vector<Row> rows;
  for (int i = top; i < static_cast<int>(lines.size()); ++i) {
    int y0 = client.top + (i - top) * itemHeight;
    if (y0 + itemHeight > client.bottom) break;
    const std::string& l = lines[static_cast<size_t>(i)];
    if (l.size() > 21 && l[20] == ' ' && l[21] != ' ') rows.push_back({y0, static_cast<double>(l.size())});
  }
  if (rows.size() < 3) Fail("fewer than three value rows visible");
  auto columnInk = [&](const Row& r, int x) {
    for (int y = r.y0; y < r.y0 + itemHeight; ++y)
      if (ink(x, y)) return true;
    return false;
  };
  double n = 0, sumL = 0, sumR = 0, sumLL = 0, sumLR = 0;
  for (Row& r : rows) {
    for (int x = client.right - 1; x >= client.left && r.right < 0; --x)
      if (columnInk(r, x)) r.right = x;
    n += 1, sumL += r.length, sumR += r.right, sumLL += r.length * r.length, sumLR += r.length * r.right;
  }
  const double denominator = n * sumLL - sumL * sumL;
  if (denominator == 0) Fail("all value rows have the same length; the pitch cannot be told");
  const double pitch = (n * sumLR - sumL * sumR) / denominator;
  const double x0 = (sumR - pitch * sumL) / n;
  double worst = 0;
  for (const Row& r : rows) worst = std::max(worst, std::abs(r.right - (x0 + pitch * r.length)));
  if (worst > 2.5)
    Fail("line ends stray up to " + std::to_string(worst) + " px from a fixed pitch: not a fixed-pitch face");
  const double valueX = x0 + 21 * pitch;
  for (Row& r : rows) {
    for (int x = static_cast<int>(x0 + 20.5 * pitch); x < client.right && r.valueStart < 0; ++x)
      if (columnInk(r, x)) r.valueStart = x;
    if (r.valueStart < valueX - 2 || r.valueStart > valueX + 4)
      Fail("a value starts at x=" + std::to_string(r.valueStart) +
           ", not in the column at x=" + std::to_string(static_cast<int>(valueX)));
  }
  std::printf("values of %zu rows start at x=%d, pitch %.2f px\n", rows.size(), static_cast<int>(std::lround(valueX)),
              pitch);
  return 0;
}

// How many dark pixels a control's client area has in a W x H 8-bit grey screenshot: whether
// anything is drawn there.
int Ink(int argc, char** argv) {
  if (argc < 7) Fail("ink HWND ID GRAY_RAW_FILE SCREEN_WIDTH SCREEN_HEIGHT");
  HWND control = Control(ParseHwnd(argv[2]), argv[3]);
  const int screenWidth = std::atoi(argv[5]), screenHeight = std::atoi(argv[6]);
  std::ifstream in(argv[4], std::ios::binary);
  std::vector<unsigned char> shot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (shot.size() != static_cast<size_t>(screenWidth) * screenHeight) Fail("the screenshot has the wrong size");
  RECT client;
  GetClientRect(control, &client);
  MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
  long count = 0;
  for (LONG y = std::max(0L, client.top); y < std::min<LONG>(screenHeight, client.bottom); ++y)
    for (LONG x = std::max(0L, client.left); x < std::min<LONG>(screenWidth, client.right); ++x)
      count += shot[static_cast<size_t>(y) * screenWidth + x] < 128;
  std::printf("%ld\n", count);
  return 0;
}

// Where the close box is: a point that the window itself reports as HTCLOSE, in screen
// coordinates, for a mouse click.
int CloseBox(int argc, char** argv) {
  if (argc < 3) Fail("closebox HWND");
  HWND hwnd = ParseHwnd(argv[2]);
  RECT r;
  GetWindowRect(hwnd, &r);
  RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
  for (LONG y = r.top; y < r.top + 40 && y < r.bottom; ++y)
    for (LONG x = r.right - 1; x > r.right - 60 && x > r.left; --x)
      if (Send(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
        box.left = std::min(box.left, x), box.top = std::min(box.top, y);
        box.right = std::max(box.right, x), box.bottom = std::max(box.bottom, y);
      }
  if (box.left <= box.right) {
    std::printf("%ld %ld\n", (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    return 0;
  }
  Fail("no close box");
}

// Posts the close box's command.
int Close(int argc, char** argv) {
  if (argc < 3) Fail("close HWND");
  PostMessageA(ParseHwnd(argv[2]), WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "wait-window") return WaitWindow(argc, argv);
  if (command == "gone") return Gone(argc, argv);
  if (command == "watch") return Watch(argc, argv);
  if (command == "text") return Text(argc, argv);
  if (command == "gettext") return GetText(argc, argv);
  if (command == "list") return List(argc, argv);
  if (command == "combo") return Combo(argc, argv);
  if (command == "listview") return ListView(argc, argv);
  if (command == "respond") return Respond(argc, argv);
  if (command == "control-window") return ControlWindow::Serve(argc, argv);
  if (command == "itempoint") return ItemPoint(argc, argv);
  if (command == "check") return Check(argc, argv);
  if (command == "focus") return Focus(argc, argv);
  if (command == "state") return State(argc, argv);
  if (command == "windows") return Windows(argc, argv);
  if (command == "font") return Font(argc, argv);
  if (command == "columns") return Columns(argc, argv);
  if (command == "ink") return Ink(argc, argv);
  if (command == "closebox") return CloseBox(argc, argv);
  if (command == "close") return Close(argc, argv);
  std::fputs(
      "usage: veltrask-probe COMMAND ...\n"
      "  wait-window CAPTION [SECONDS]   handle of the visible top-level window with that caption\n"
      "  gone HWND [SECONDS]             wait until the window is closed or hidden\n"
      "  watch HWND ID SECONDS PREFIX... print each new text of control ID until one starts with a PREFIX\n"
      "  text HWND ID                    text of control ID\n"
      "  gettext HWND ID                 text of control ID through WM_GETTEXT (an edit's)\n"
      "  list HWND ID                    lines of list box ID, each in [ ]\n"
      "  combo HWND ID                   selection and items of combo box ID\n"
      "  listview HWND ID                column titles, then per row: checked|marked|selected|texts\n"
      "  respond HWND SECONDS [MS [ID TEXT]] longest answer to an empty message sent every MS ms,\n"
      "                                  until control ID's text holds TEXT; and the longest of those\n"
      "                                  an idle window asked at the same instant answered in time\n"
      "  itempoint HWND ID ITEM          screen point inside item ITEM of list view ID\n"
      "  check HWND ID                   whether check box ID is checked\n"
      "  focus HWND                      control id of the focus in the window's thread\n"
      "  state HWND [ID]                 visible/enabled and rectangle of the window or control ID, or gone\n"
      "  windows                         visible top-level windows\n"
      "  font FACE TENTHS                face, pitch and letter widths the prefix gives for the request\n"
      "  columns HWND ID RAW W H         check in a W x H 8-bit grey screenshot that the list's values line up\n"
      "  ink HWND ID RAW W H             dark pixels of control ID in a W x H 8-bit grey screenshot\n"
      "  closebox HWND                   screen point inside the window's close box\n"
      "  close HWND                      what the close box does (SC_CLOSE)\n",
      stderr);
  return 2;
}
