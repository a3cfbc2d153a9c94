/*
 * Drives the main dialog through its real window: a test sends it messages, then reads back
 * controls, registry values and the log file. DialogTest points the application at the tests'
 * registry key, and its Run wraps a body in a modal session, so the stored port must be in place
 * before a dialog starts. ReadoutDialogTest adds a simulated monitor on a virtual line and clock,
 * so one press of Get carries out a whole readout within a single message. A MessageSpy shows
 * whether the controls were painted along the way.
 */
#include "veltraskDlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CPaintDC.h"
#include "Clock.h"
#include "ModalDriver.h"
#include "MonitorSimulator.h"
#include "RegistryFixture.h"
#include "SerialPort.h"
#include "TempFolder.h"
#include "VirtualLine.h"

namespace {

// A handle that a message gives as its result.
template <class H>
H Handle(LRESULT result) {
  // Window messages return an integer even when the result is a handle.
  return reinterpret_cast<H>(result);  // NOLINT(performance-no-int-to-ptr)
}

const std::string kStoreError = "Error.\nWriting selected Com port to preferences";

// The main dialog with the preference under the tests' own registry key.
class DialogTest : public RegistryFixture {
 protected:
  // Runs before any test body, so a dialog built there already works on the tests' key.
  DialogTest() { app.SetRegistryKey(kRegistryKey); }

  // Runs a dialog, calls `body` on it once it is up, and ends it unless `body` did.
  void Run(CveltraskDlg& dialog, const std::function<void(HWND)>& body) {
    // Armed before DoModal, which returns only after the dialog has ended. The references stay
    // valid because the body runs while this call is still waiting.
    WhenModal([&] {
      body(dialog.m_hWnd);
      // EndDialog hides the window at once but leaves its destruction to the modal loop, so
      // visibility tells whether the body has already ended the dialog.
      if (IsWindowVisible(dialog.m_hWnd)) dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
  }

  static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

  // Selects by zero-based index, so 2 picks "Com 3". CB_SETCURSEL sends no CBN_SELCHANGE by
  // itself, so the notification a user's pick would cause is sent by hand.
  static void Pick(HWND dialog, int index) {
    HWND combo = Item(dialog, IDC_COMPORT);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_COMPORT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }

  // Sent, not posted: the whole Get handler has run when this returns, and its results can be
  // checked on the next line.
  static void ClickGet(HWND dialog) { SendMessageA(Item(dialog, IDC_GET), BM_CLICK, 0, 0); }

  CWinApp app{kAppName};
};

TEST_F(DialogTest, StartsEmptyWithTheStoredPortSelected) {
  struct Row {
    const char* label;
    bool stored;
    DWORD value;
    int selection;  // combo box index, -1 for none
    int comPort;
  };
  // A port in range selects the index one below it, as 7 gives 6. The INT_MIN row covers the one
  // value from which 1 cannot be subtracted without overflow.
  const Row rows[] = {
      {"nothing stored", false, 0, 0, 1},
      {"stored 7", true, 7, 6, 7},
      {"stored 9", true, 9, 8, 9},
      // outside 1..9: no selection, and the number stays for Get to refuse
      {"stored 0", true, 0, -1, 0},
      {"stored 12", true, 12, -1, 12},
      {"stored -3", true, static_cast<DWORD>(-3), -1, -3},
      {"stored INT_MIN", true, 0x80000000u, -1, INT32_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Removes what the previous row stored, so a row without a value really starts without one.
    RemoveTestKey();
    if (row.stored) SetComPort(row.value);
    CveltraskDlg dialog;
    Run(dialog, [&](HWND hwnd) {
      EXPECT_EQ(WindowText(Item(hwnd, IDC_STATUS)), "");
      EXPECT_TRUE(ListLines(Item(hwnd, IDC_INFO_LIST)).empty());
      EXPECT_TRUE(ListLines(Item(hwnd, IDC_PARAM_LIST)).empty());
      HWND combo = Item(hwnd, IDC_COMPORT);
      ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 9);
      for (int i = 0; i < 9; ++i) {
        char item[32] = {};
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(std::string(item), "Com " + std::to_string(i + 1));
      }
      EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), row.selection);
      EXPECT_EQ(dialog.m_nComPort, row.comPort);
    });
  }
  // Reading never creates the value.
  RemoveTestKey();
  // One more run with nothing stored: the key appears, the value does not.
  CveltraskDlg dialog;
  Run(dialog, [](HWND) {});
  DWORD type;
  std::string bytes;
  EXPECT_TRUE(KeyExists(SettingsPath()));
  EXPECT_FALSE(ReadRawValue("ComPort", type, bytes));
}

TEST_F(DialogTest, FocusStartsOnExitAndTabCyclesExitGetCombo) {
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    HWND exitButton = Item(hwnd, IDOK), get = Item(hwnd, IDC_GET), combo = Item(hwnd, IDC_COMPORT);
    EXPECT_EQ(GetFocus(), exitButton);
    // FALSE asks for the next tab stop, not the previous one. The third step comes back to Exit,
    // which shows that the lists are not tab stops.
    EXPECT_EQ(GetNextDlgTabItem(hwnd, exitButton, FALSE), get);
    EXPECT_EQ(GetNextDlgTabItem(hwnd, get, FALSE), combo);
    EXPECT_EQ(GetNextDlgTabItem(hwnd, combo, FALSE), exitButton);
  });
}

TEST_F(DialogTest, ListsUseTheEightPointCourierNewFont) {
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch, 8 points give -MulDiv(8, 96, 72) = -11.
    const LONG height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    for (int id : {IDC_INFO_LIST, IDC_PARAM_LIST}) {
      SCOPED_TRACE(id);
      auto font = Handle<HFONT>(SendMessageA(Item(hwnd, id), WM_GETFONT, 0, 0));
      // WM_GETFONT gives null for a control that still uses the system font.
      ASSERT_NE(font, nullptr);
      LOGFONTA lf = {};
      ASSERT_NE(GetObjectA(font, sizeof lf, &lf), 0);
      EXPECT_STREQ(lf.lfFaceName, "Courier New");
      EXPECT_EQ(lf.lfHeight, height);
      EXPECT_EQ(lf.lfWeight, 0);
      EXPECT_EQ(lf.lfItalic, 0);
      EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    }
  });
}

TEST_F(DialogTest, IconIsTheProgramIconForTitleAndDragging) {
  CveltraskDlg dialog;
  // Comparing handles works because repeated loads of the same icon resource give the same shared
  // handle.
  HICON icon = app.LoadIcon(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  Run(dialog, [&](HWND hwnd) {
    EXPECT_EQ(Handle<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(Handle<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0)), icon);
    EXPECT_EQ(Handle<HICON>(SendMessageA(hwnd, WM_QUERYDRAGICON, 0, 0)), icon);
  });
}

TEST_F(DialogTest, SystemMenuEndsWithSeparatorAndAboutItem) {
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    // FALSE gives the window's own copy of the menu; TRUE would reset it and drop the added items.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    MENUITEMINFOA separator = {};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    // TRUE means the number is a position: a separator has no useful id to look it up by.
    ASSERT_TRUE(GetMenuItemInfoA(menu, count - 2, TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    char text[64] = {};
    MENUITEMINFOA about = {};
    about.cbSize = sizeof about;
    about.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    about.dwTypeData = text;
    // The call needs the buffer's size here and replaces it with the length of the text.
    about.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(menu, count - 1, TRUE, &about));
    EXPECT_EQ(about.fType, static_cast<UINT>(MFT_STRING));
    EXPECT_EQ(about.wID, static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_STREQ(text, "&About veltrask...");
  });
}

TEST_F(DialogTest, AboutBoxOpensModallyForEveryCommandFrom0x10To0x1F) {
  struct Row {
    UINT command;
    Closer closer;
  };
  // Both ends of the range and one value between. The low four bits of a system command are left
  // to the system: 0x0013 and 0x001F, masked with 0xFFF0, both give 0x0010.
  const Row rows[] = {{0x0010, Closer::OkButton}, {0x0013, Closer::EscapeKey}, {0x001F, Closer::CloseBox}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.command) + ", closed by " + CloserName(row.closer));
    CveltraskDlg dialog;
    app.m_pMainWnd = &dialog;
    Run(dialog, [&](HWND hwnd) {
      HWND about = nullptr;
      // Must be armed before the command is sent, since the send does not return until the About
      // box has closed.
      WhenShown("About veltrask", [&](HWND shown) {
        about = shown;
        EXPECT_EQ(GetWindow(about, GW_OWNER), hwnd);
        EXPECT_FALSE(IsWindowEnabled(hwnd)) << "the main dialog takes no input meanwhile";
        PostClose(about, row.closer);
      });
      SendMessageA(hwnd, WM_SYSCOMMAND, row.command, 0);
      // Still null if the box was never shown; otherwise it holds the handle of a window that is
      // gone by now.
      EXPECT_NE(about, nullptr);
      EXPECT_EQ(FindThreadWindow("About veltrask"), nullptr);
      EXPECT_TRUE(IsWindowEnabled(hwnd));
      EXPECT_TRUE(IsWindowVisible(hwnd)) << "closing the About box leaves the main dialog open";
    });
    // The application outlives this dialog and must not keep a pointer to it.
    app.m_pMainWnd = nullptr;
  }
}

TEST_F(DialogTest, ExitEscapeAndCloseBoxEndTheDialog) {
  const std::pair<Closer, INT_PTR> rows[] = {
      {Closer::OkButton, IDOK}, {Closer::EscapeKey, IDCANCEL}, {Closer::CloseBox, IDCANCEL}};
  for (const auto& row : rows) {
    SCOPED_TRACE(CloserName(row.first));
    CveltraskDlg dialog;
    // Not through Run, which drops DoModal's result and would end the dialog itself.
    WhenModal([&] { PostClose(dialog.m_hWnd, row.first); });
    EXPECT_EQ(dialog.DoModal(), row.second);
  }
}

TEST_F(DialogTest, PickingAPortStoresItAtOnce) {
  // Starts from a different port, so the 3 found below can come only from the pick.
  SetComPort(7);
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    Pick(hwnd, 2);
    EXPECT_EQ(dialog.m_nComPort, 3);
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(ReadRawValue("ComPort", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(bytes, std::string("\x03\0\0\0", 4));
    EXPECT_EQ(WindowText(Item(hwnd, IDC_STATUS)), "") << "a successful store shows nothing";
  });
  // The next start selects it.
  CveltraskDlg next;
  Run(next, [&](HWND hwnd) {
    EXPECT_EQ(SendMessageA(Item(hwnd, IDC_COMPORT), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(next.m_nComPort, 3);
  });
}

TEST_F(DialogTest, ARefusedStoreShowsTheErrorAndGetStillUsesThePick) {
  MakeStoreRefused();
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    Pick(hwnd, 4);
    EXPECT_EQ(WindowText(Item(hwnd, IDC_STATUS)), kStoreError);
    // The pick counts in the dialog although the registry refused it: index 4 is port 5.
    EXPECT_EQ(dialog.m_nComPort, 5);
  });
}

TEST_F(DialogTest, GetWithAStoredPortOutsideTheRangeStopsAtOnce) {
  SetComPort(12);
  // A marker: if Get went as far as naming a port, this text would change.
  std::strcpy(g_portName, "COM1");
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    ClickGet(hwnd);
    EXPECT_EQ(WindowText(Item(hwnd, IDC_STATUS)), "Error opening Com port 12");
    EXPECT_STREQ(g_portName, "COM1");
    EXPECT_TRUE(ListLines(Item(hwnd, IDC_INFO_LIST)).empty());
  });
}

TEST_F(DialogTest, ResizingLeavesEveryControlInPlace) {
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    // Takes the rectangles in the dialog's client coordinates, so only a move within the dialog
    // counts. The two points mapped are the corners of the RECT.
    auto childRects = [hwnd] {
      std::vector<RECT> rects;
      for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        rects.push_back(r);
      }
      return rects;
    };
    const std::vector<RECT> before = childRects();
    // Guards against comparing two empty lists, which would pass without checking anything.
    ASSERT_EQ(before.size(), 12u);
    RECT frame;
    GetWindowRect(hwnd, &frame);
    SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left + 120, frame.bottom - frame.top + 90,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT bigger;
    GetWindowRect(hwnd, &bigger);
    EXPECT_EQ(bigger.right - bigger.left, frame.right - frame.left + 120) << "the frame can be resized";
    const std::vector<RECT> after = childRects();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(EqualRect(&before[i], &after[i])) << "control " << i;
  });
}

TEST_F(DialogTest, MinimisedTheDialogPaintsItsIconOverTheIconBackground) {
  struct Draw {
    int x, y;
    HICON icon;
  };
  std::vector<Draw> draws;
  // The observer is static and refers to the local draws, so it has to be cleared before this test
  // returns.
  CPaintDC::s_drawIconObserver = [&draws](int x, int y, HICON icon) { draws.push_back({x, y, icon}); };
  HICON icon = app.LoadIcon(IDR_MAINFRAME);
  CveltraskDlg dialog;
  Run(dialog, [&](HWND hwnd) {
    for (bool minimised : {false, true}) {
      SCOPED_TRACE(minimised ? "minimised" : "normal");
      if (minimised) ShowWindow(hwnd, SW_MINIMIZE);
      ASSERT_EQ(IsIconic(hwnd) != FALSE, minimised);
      // Watches only from here on, so messages caused by minimising are not counted. A new spy for
      // each pass also starts with no events.
      MessageSpy spy;
      spy.Watch(hwnd);
      draws.clear();
      // Current systems rarely paint a minimised window; ask for it directly.
      SendMessageA(hwnd, WM_PAINT, 0, 0);
      int erases = 0;
      // Each comparison adds 0 or 1.
      for (const MessageSpy::Event& e : spy.events) erases += e.message == WM_ICONERASEBKGND;
      EXPECT_EQ(erases, minimised ? 1 : 0);
      if (!minimised) {
        EXPECT_TRUE(draws.empty());
        continue;
      }
      // The icon, centred in the client area, the odd pixel to the right and below.
      RECT client;
      GetClientRect(hwnd, &client);
      ASSERT_EQ(draws.size(), 1u);
      // The added 1 rounds up: with a 32-pixel icon, a client width of 37 gives (37 - 32 + 1) / 2
      // = 3, leaving 2 pixels on the right, while a width of 36 gives 2 on both sides.
      EXPECT_EQ(draws[0].x, (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2);
      EXPECT_EQ(draws[0].y, (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2);
      EXPECT_EQ(draws[0].icon, icon);
    }
    ShowWindow(hwnd, SW_RESTORE);
  });
  // A failed ASSERT in the body leaves only the lambda, so this line is still reached.
  CPaintDC::s_drawIconObserver = nullptr;
}

// A full Get press on the simulated monitor, in virtual time.
class ReadoutDialogTest : public DialogTest {
 protected:
  ReadoutDialogTest() : line(clock, &monitor), scope(clock, line) {
    // COM3 is the one name given to the line, and the stored preference selects it, so Get works
    // without a pick.
    line.AddName("COM3");
    SetComPort(3);
  }

  // Declaration order is construction order: line needs clock and monitor, scope needs clock and
  // line. Destruction runs the other way round, so scope ends while both still exist.
  VirtualClock clock;
  MonitorSimulator monitor;
  VirtualLine line;
  VirtualLinkScope scope;
  TempFolder folder;
};

TEST_F(ReadoutDialogTest, EveryStatusAndEveryListUpdateIsPaintedAtOnce) {
  CveltraskDlg dialog;
  dialog.m_logFolder = folder.Str();
  MessageSpy spy;
  Run(dialog, [&](HWND hwnd) {
    HWND status = Item(hwnd, IDC_STATUS), info = Item(hwnd, IDC_INFO_LIST), parameters = Item(hwnd, IDC_PARAM_LIST);
    // The watch starts before the click, so the spy sees the first status text too.
    spy.Watch(status);
    spy.Watch(info);
    spy.Watch(parameters);
    ClickGet(hwnd);

    // Whenever a status text replaces the previous one, the previous one went through a paint
    // cycle and every line added meanwhile has been painted: nothing waits for the message loop.
    std::vector<std::string> texts;
    // Nothing precedes the first text, so it starts as painted.
    bool statusPainted = true;
    bool infoAdded = false, parametersAdded = false;  // lines added since the list's last paint
    int infoPaints = 0, parameterPaints = 0;
    // Each event carries the windows that were waiting for a paint just before that message was
    // handled.
    auto unpainted = [](const MessageSpy::Event& e, HWND w) {
      return std::find(e.unpainted.begin(), e.unpainted.end(), w) != e.unpainted.end();
    };
    for (const MessageSpy::Event& e : spy.events) {
      if (e.hwnd == status && e.message == WM_SETTEXT) {
        const std::string where = "before \"" + e.text + "\"";
        // Needs both a WM_PAINT since the last text and no invalid region left now; one without
        // the other could hide a text that never reached the screen.
        EXPECT_TRUE(statusPainted && !unpainted(e, status)) << "status not painted " << where;
        statusPainted = false;
        // A line added outside the visible part may leave nothing to paint, so an added line
        // counts as missed only while the list also has an invalid region.
        EXPECT_FALSE(infoAdded && unpainted(e, info)) << "info lines not painted " << where;
        EXPECT_FALSE(parametersAdded && unpainted(e, parameters)) << "parameter lines not painted " << where;
        texts.push_back(e.text);
      } else if (e.message == LB_ADDSTRING) {
        (e.hwnd == info ? infoAdded : parametersAdded) = true;
      } else if (e.message == WM_PAINT && e.hwnd == status) {
        statusPainted = true;
      } else if (e.message == WM_PAINT) {
        (e.hwnd == info ? infoAdded : parametersAdded) = false;
        ++(e.hwnd == info ? infoPaints : parameterPaints);
      }
    }
    // The loop checks a text only when the next one arrives, so the last one is checked here.
    EXPECT_TRUE(statusPainted);
    // Nothing may be left for the message loop, which has not run again since the click.
    for (HWND w : {status, info, parameters}) EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    EXPECT_GE(infoPaints, 1);
    EXPECT_GE(parameterPaints, 1);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.front(), "Please wait.\nOpening Com port 3");
    EXPECT_EQ(texts.back(), "Done.\nLog file Orv L50 123456.txt stored");
    EXPECT_EQ(WindowText(status), texts.back());

    const std::vector<std::string> infoLines = ListLines(info);
    ASSERT_EQ(infoLines.size(), 7u);
    EXPECT_EQ(infoLines[0], "Type:                Orv L50") << "unsorted: the Type line stays first";
    const std::vector<std::string> parameterLines = ListLines(parameters);
    ASSERT_EQ(parameterLines.size(), 49u + 5u);
    EXPECT_EQ(parameterLines[0], "Global parameters:");
    EXPECT_EQ(parameterLines[1], " ");

    // The log holds what the lists hold, read back through the dialog's display operations.
    const std::string log = folder.Read("Orv L50 123456.txt");
    // The appended line end keeps a list line from matching just the beginning of a longer log
    // line.
    for (const std::string& l : infoLines) EXPECT_NE(log.find(l + "\r\n"), std::string::npos) << l;
    for (const std::string& l : parameterLines) EXPECT_NE(log.find(l + "\r\n"), std::string::npos) << l;
  });
}

TEST_F(ReadoutDialogTest, AMissingPortEndsWithTheLinksTextAndKeepsTheLists) {
  CveltraskDlg dialog;
  dialog.m_logFolder = folder.Str();
  Run(dialog, [&](HWND hwnd) {
    // The first readout fills both lists, so there is something to keep when the second one fails.
    ClickGet(hwnd);
    const std::vector<std::string> info = ListLines(Item(hwnd, IDC_INFO_LIST));
    const std::vector<std::string> parameters = ListLines(Item(hwnd, IDC_PARAM_LIST));
    ASSERT_EQ(info.size(), 7u);
    Pick(hwnd, 4);  // Com 5: no such port
    ClickGet(hwnd);
    EXPECT_EQ(WindowText(Item(hwnd, IDC_STATUS)), "COM5 did not exist");
    EXPECT_EQ(ListLines(Item(hwnd, IDC_INFO_LIST)), info);
    EXPECT_EQ(ListLines(Item(hwnd, IDC_PARAM_LIST)), parameters);
  });
}

// The pick reaches Get even when the preference could not be stored.
TEST_F(ReadoutDialogTest, ARefusedStoreThenGetReadsOutThePickedPort) {
  // The fixture has stored port 3. It has to go, or the dialog would start on the very port that
  // the pick is meant to supply.
  RemoveTestKey();
  MakeStoreRefused();
  CveltraskDlg dialog;
  dialog.m_logFolder = folder.Str();
  Run(dialog, [&](HWND hwnd) {
    // Makes sure the dialog starts on another port, so COM3 below must come from the pick.
    ASSERT_EQ(dialog.m_nComPort, 1) << "nothing could be read either";
    Pick(hwnd, 2);  // Com 3, the simulated monitor
    ASSERT_EQ(WindowText(Item(hwnd, IDC_STATUS)), kStoreError);
    ClickGet(hwnd);
    EXPECT_EQ(WindowText(Item(hwnd, IDC_STATUS)), "Done.\nLog file Orv L50 123456.txt stored");
    EXPECT_STREQ(g_portName, "COM3");
    // The line is new for each test, so all five openings belong to this one Get.
    EXPECT_EQ(line.OpenCount(), 5);
  });
}

}  // namespace
