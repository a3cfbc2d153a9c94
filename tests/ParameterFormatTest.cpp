#include "ParameterFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Names.h"

namespace {

TEST(ParameterFormatTest, Conversions) {
  struct Case {
    const char* reply;
    bool hexOnly;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"12", false, 12},
      {"0x1F", false, 31},  // %i honours 0x
      {"0X1f", false, 31},
      {"010", false, 8},  // and a leading 0 as octal
      {"08", false, 0},   // 8 is no octal digit: the number is the 0
      {"-1", false, -1},
      {"+7", false, 7},
      {"  42", false, 42},  // leading blanks skipped
      {"\r12", false, 12},  // and a carriage return, as by scanf: any white space
      {"\r\n\t\v\f 0x1F", false, 31},
      {"\ra14", true, 0xA14},
      {"12x", false, 12},  // the rest after the number is ignored
      {"", false, std::nullopt},
      {"zz", false, std::nullopt},
      {"-", false, std::nullopt},
      {"- 5", false, std::nullopt},
      {"0x", false, std::nullopt},  // a prefix without a digit is no number
      {"0xg", true, std::nullopt},
      {"a14", true, 0xA14},
      {"0A14", true, 0xA14},
      {"0xa14", true, 0xA14},
      {"305", true, 0x305},
      {"-1", true, -1},
      {"g1", true, std::nullopt},
      {"4294967297", false, 1},  // beyond 32 bits wraps, the same everywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hexOnly ? "%x " : "%i ") + c.reply);
    int32_t value = 12345;
    const bool ok = ScanInteger(c.reply, c.hexOnly, value);
    EXPECT_EQ(ok, c.value.has_value());
    EXPECT_EQ(value, c.value.value_or(12345)) << "a failed conversion leaves the value";
  }
}

TEST(ParameterFormatTest, Lines) {
  struct Case {
    int row;
    const char* reply;
    const char* line;
  };
  const Case cases[] = {
      {0, "12", " 0 Volume:           12"},
      {1, "0x1F", " 1 Setup:            31"},
      {1, "010", " 1 Setup:            8"},
      {1, "12x", " 1 Setup:            12"},
      {8, "5", " 8 Multi Parameter:  0x05"},
      {16, "1", "16 Parameter Lock:   0x01"},
      {35, "4660", "35 Debug flag:       0x1234"},
      {9, "-1", " 9 Mute:             0xFFFFFFFF"},
      {36, "3", "36 :                 3"},
      {37, "0", "37 :                 0"},
      {39, "a14", "39 Calib. Tw Elec 1: 10 20"},
      {39, "0A14", "39 Calib. Tw Elec 1: 10 20"},
      {47, "305", "47 Calib. Tw Driver: 3  5 "},
      {48, "12345", "48 Calib. Wf Driver: 35 69"},  // bits above 15 are not shown
      {2, "", " 2 Bass.Management:  ?"},            // no reply: no stale value
      {14, "zz", "14 Preset Lock:      ?"},
      {44, "xyz", "44 Calib. Wf Elec 2: ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " '" + c.reply + "'");
    EXPECT_EQ(ParameterLine(c.row, ConvertParameterReply(c.row, c.reply)), c.line);
  }
  EXPECT_EQ(ParameterLabel(39).size(), 20u);
}

TEST(ParameterFormatTest, KindsAndTables) {
  std::string hexRows;
  for (int row = 0; row < kParameterCount; ++row)
    if (KindOfRow(row) == ParameterKind::Hex) hexRows += std::to_string(row) + " ";
  EXPECT_EQ(hexRows, "8 9 14 15 16 35 ");
  for (int row = 0; row < kParameterCount; ++row) {
    EXPECT_EQ(KindOfRow(row) == ParameterKind::TwoByte, row >= 39) << row;
    EXPECT_LE(std::string(kParameterNames[row]).size(), 16u) << row;
  }
  for (int code = 0; code < kModelNameCount; ++code) {
    const std::string name = kModelNames[code];
    SCOPED_TRACE(code);
    EXPECT_LE(name.size(), 13u);
    const bool reserved = (code >= 14 && code <= 19) || code == 22 || (code >= 26 && code <= 29);
    EXPECT_EQ(reserved, name.find(':') != std::string::npos);
    if (reserved) {
      EXPECT_EQ(name.substr(name.find(':')), ":" + std::to_string(code));
    }
  }
}

// A code names its table's entry only inside the table; at either end and beyond it shows as the
// number, so a reply one past the last name reads no memory past the table.
TEST(ParameterFormatTest, CodesAtTheTablesEnds) {
  struct Case {
    int32_t code;
    std::string model, position;
  };
  const Case cases[] = {
      {-1, "-1", "-1"},
      {0, kModelNames[0], kPositionNames[0]},
      {kPositionNameCount - 1, kModelNames[kPositionNameCount - 1], kPositionNames[kPositionNameCount - 1]},
      {kPositionNameCount, kModelNames[kPositionNameCount], std::to_string(kPositionNameCount)},
      {kModelNameCount - 1, kModelNames[kModelNameCount - 1], std::to_string(kModelNameCount - 1)},
      {kModelNameCount, std::to_string(kModelNameCount), std::to_string(kModelNameCount)},
      {INT32_MAX, std::to_string(INT32_MAX), std::to_string(INT32_MAX)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ModelText(c.code), c.model);
    EXPECT_EQ(PositionText(c.code), c.position);
  }
}

}  // namespace
