/*
 * Checks how CDialog runs a modal dialog: which handlers run and in what order, what DoModal
 * returns, and when controls are bound. ProbeDialog appends a word to calls from its overrides and
 * message-map handlers, so a test can compare a whole sequence at once. DoModal blocks until the
 * dialog ends, so a test arms WhenModal first and the queued body then acts on the live window.
 * OwnOkDialog links its map to ProbeDialog's, which links to CDialog's, to show which row wins.
 */
#include "CDialog.h"

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CDataExchange.h"
#include "ModalDriver.h"
#include "resource.h"

namespace {

constexpr UINT kTestCommand = 1234;

// A dialog on the About box's template (one OK button) that records what the framework did.
class ProbeDialog : public CDialog {
 public:
  ProbeDialog() : CDialog(IDD_ABOUTBOX) {}

  std::vector<std::string> calls;
  CWnd m_ok;
  bool swallowSysCommand = false;

  const MessageMap* GetMessageMap() const override { return &kMessageMap; }
  // A derived map takes its base map from this static function, because no dialog object exists
  // when the maps are initialised.
  static constexpr const MessageMap* ClassMessageMap() { return &kMessageMap; }

  void DoDataExchange(CDataExchange* pDX) override {
    calls.emplace_back(pDX->m_bSaveAndValidate ? "save" : "load");
    DDX_Control(pDX, IDOK, m_ok);
  }

  void OnSysCommand(UINT nID, LPARAM lParam) {
    calls.emplace_back("syscommand");
    // The base turns SC_CLOSE into a cancel, so keeping the call back leaves the dialog open.
    if (!swallowSysCommand) CDialog::OnSysCommand(nID, lParam);
  }
  void OnTestClicked() { calls.emplace_back("test clicked"); }

 protected:
  void OnOK() override {
    calls.emplace_back("ok");
    CDialog::OnOK();
  }
  void OnCancel() override {
    calls.emplace_back("cancel");
    CDialog::OnCancel();
  }

 private:
  static const MessageMap kMessageMap;
  static const MessageMapEntry kMessageEntries[];
};

const MessageMapEntry ProbeDialog::kMessageEntries[] = {
    OnWmSysCommand<&ProbeDialog::OnSysCommand>(),
    OnBnClicked<&ProbeDialog::OnTestClicked>(kTestCommand),
};
const MessageMap ProbeDialog::kMessageMap = {CDialog::ClassMessageMap(), kMessageEntries, std::size(kMessageEntries)};

// A dialog whose own row for IDOK comes before the base's default OK.
class OwnOkDialog : public ProbeDialog {
 public:
  const MessageMap* GetMessageMap() const override { return &kMessageMap; }
  void OnOwnOk() {
    calls.emplace_back("own ok");
    // 42 is neither IDOK nor IDCANCEL, so this result can come only from here; without
    // CDialog::OnOK there is no saving exchange either.
    EndDialog(42);
  }

 private:
  static const MessageMap kMessageMap;
  static const MessageMapEntry kMessageEntries[];
};

const MessageMapEntry OwnOkDialog::kMessageEntries[] = {
    OnBnClicked<&OwnOkDialog::OnOwnOk>(IDOK),
};
const MessageMap OwnOkDialog::kMessageMap = {ProbeDialog::ClassMessageMap(), kMessageEntries,
                                             std::size(kMessageEntries)};

TEST(CDialogTest, OkEndsWithTheSavingExchangeAndCancelWithout) {
  struct Row {
    Closer closer;
    INT_PTR result;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {Closer::OkButton, IDOK, {"load", "ok", "save"}},
      {Closer::EscapeKey, IDCANCEL, {"load", "cancel"}},
      // the close box is a system command: the dialog's own handler sees it first
      {Closer::CloseBox, IDCANCEL, {"load", "syscommand", "cancel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(CloserName(row.closer));
    // A fresh dialog for each row, so calls starts empty.
    ProbeDialog dialog;
    WhenModal([&] { PostClose(dialog.m_hWnd, row.closer); });
    EXPECT_EQ(dialog.DoModal(), row.result);
    EXPECT_EQ(dialog.calls, row.calls);
  }
}

TEST(CDialogTest, ARowOfTheDerivedClassComesBeforeTheBaseRow) {
  OwnOkDialog dialog;
  WhenModal([&] { PostClose(dialog.m_hWnd, Closer::OkButton); });
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"load", "own ok"}));
}

TEST(CDialogTest, CommandRowsMatchBothNotificationCodeAndId) {
  ProbeDialog dialog;
  WhenModal([&] {
    HWND hwnd = dialog.m_hWnd;
    // Right id with the wrong code, then the right code with id 1235, then both right: only the
    // third may add "test clicked".
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(kTestCommand, BN_DOUBLECLICKED), 0);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(kTestCommand + 1, BN_CLICKED), 0);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(kTestCommand, BN_CLICKED), 0);
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"load", "test clicked"}));
}

TEST(CDialogTest, AHandlerThatKeepsTheMessageStopsTheSystemsProcessing) {
  ProbeDialog dialog;
  dialog.swallowSysCommand = true;
  WhenModal([&] {
    // SendMessageA returns after the handlers have run, so a cancel caused by SC_CLOSE would
    // already be in calls before EndDialog(7).
    SendMessageA(dialog.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    dialog.EndDialog(7);
  });
  EXPECT_EQ(dialog.DoModal(), 7);
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"load", "syscommand"})) << "a kept SC_CLOSE does not cancel";
}

TEST(CDialogTest, ControlsAreBoundWhileTheDialogRunsAndBoundAgainNextTime) {
  ProbeDialog dialog;
  // The second run uses the same object: the binding must be undone when the first ends, or m_ok
  // would keep the handle of a destroyed button.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    WhenModal([&] {
      EXPECT_NE(dialog.m_ok.m_hWnd, nullptr);
      EXPECT_EQ(dialog.m_ok.m_hWnd, GetDlgItem(dialog.m_hWnd, IDOK));
      dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(dialog.m_ok.m_hWnd, nullptr);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
  }
}

TEST(CDialogTest, AMissingTemplateGivesMinusOne) {
  CDialog dialog(4711);
  EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
