#include "TextFormat.h"

#include <gtest/gtest.h>

// The one reader of whole numbers: the log's rows and every verb's numeric arguments.
TEST(TextFormatTest, WholeNumbers) {
  const struct {
    const char* text;
    bool taken;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"-3", true, -3},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"", false, 0},
      {"-", false, 0},
      {"+3", false, 0},  // a sign the log never writes
      {" 3", false, 0},
      {"3 ", false, 0},
      {"3s", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = 99;
    EXPECT_EQ(ParseWholeNumber(c.text, value), c.taken);
    EXPECT_EQ(value, c.taken ? c.value : 99);
  }
}

// A status on one line: the set's live line, its summary and its line per status take it so.
TEST(TextFormatTest, OneLine) {
  EXPECT_EQ(OneLine("Done.\nLog file Orv L50 1.txt stored"), "Done. Log file Orv L50 1.txt stored");
  EXPECT_EQ(OneLine("Error saving log Orv L50 1.txt\n"), "Error saving log Orv L50 1.txt");
  EXPECT_EQ(OneLine("Please wait.\n\n"), "Please wait.");
  EXPECT_EQ(OneLine(""), "");
}
