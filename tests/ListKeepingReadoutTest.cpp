/*
 * Checks a readout that keeps its lines in memory, apart for each ReadoutList: added lines are
 * counted and read back by index, an index outside the list gives an empty text, and a reset
 * empties the list it names.
 */
#include "ListKeepingReadout.h"

#include <gtest/gtest.h>

namespace {

// The status text plays no part in these checks, so it is dropped.
class Kept : public ListKeepingReadout {
 public:
  void SetStatusText(const std::string&) override {}
};

TEST(ListKeepingReadoutTest, KeepsEachListApartAndAnswersLikeTheDialogOutsideIt) {
  Kept readout;
  readout.AddListLine(ReadoutList::Info, "Type:                Orv L50");
  readout.AddListLine(ReadoutList::Parameters, "Global parameters:");
  // One space, not an empty text, so that reading it back differs from the answer outside the
  // list.
  readout.AddListLine(ReadoutList::Parameters, " ");
  EXPECT_EQ(readout.ListLineCount(ReadoutList::Info), 1);
  EXPECT_EQ(readout.ListLineCount(ReadoutList::Parameters), 2);
  EXPECT_EQ(readout.ListLine(ReadoutList::Info, 0), "Type:                Orv L50");
  EXPECT_EQ(readout.ListLine(ReadoutList::Parameters, 1), " ");

  struct Case {
    const char* label;
    ReadoutList list;
    int index;
  };
  // Info holds one line, so index 1 is already outside it; Parameters holds two.
  const Case outside[] = {
      {"before the first line", ReadoutList::Info, -1},
      {"just past the last line", ReadoutList::Info, 1},
      {"far past the last line", ReadoutList::Parameters, 1000},
  };
  for (const Case& c : outside) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(readout.ListLine(c.list, c.index), "");
  }

  readout.ResetList(ReadoutList::Parameters);
  EXPECT_EQ(readout.ListLineCount(ReadoutList::Parameters), 0);
  EXPECT_EQ(readout.ListLineCount(ReadoutList::Info), 1) << "a reset empties only its own list";
}

}  // namespace
