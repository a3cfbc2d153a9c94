#include "Json.h"

#include <gtest/gtest.h>

#include <string>

// A set read-out reads each child's --json document back and writes it again inside its own.
TEST(JsonTest, MonitorTextsSurviveReadingAndWritingBack) {
  // Monitor texts are 8-bit: bytes above 0x7F and control bytes go out as \u00XX and must come
  // back as the same bytes; quotes, backslashes and line feeds likewise.
  const std::string text = std::string("Orv \"L50\"\\\n\x01\x7f\xe9\xff", 13);
  JsonValue doc;
  doc.Set("status", JsonValue::String(text));
  doc.Set("serialNumber", JsonValue::Number(-123456));
  JsonValue list;
  list.type = JsonValue::Type::Array;
  list.items.emplace_back();
  list.items.push_back(JsonValue::String("a"));
  doc.Set("info", list);
  doc.Set("first", JsonValue::String("x"), "");

  const std::string written = WriteJson(doc);
  JsonValue back;
  ASSERT_TRUE(ParseJson(written, back)) << written;
  EXPECT_EQ(back["status"].text, text);
  EXPECT_EQ(back["serialNumber"].AsInt(), -123456);
  ASSERT_EQ(back["info"].items.size(), 2u);
  EXPECT_TRUE(back["info"].items[0].IsNull());
  EXPECT_EQ(back.members.back().first, "first");
  EXPECT_EQ(WriteJson(back), written);
}

TEST(JsonTest, RejectsWhatIsNotOneWholeDocument) {
  struct Case {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty (a child that died before writing)", ""},
      {"cut short", "{\"port\": \"COM1\", \"info\": [\"a\""},
      {"trailing text", "{} {}"},
      {"member without value", "{\"a\": }"},
      {"bad escape", "\"\\u12\""},
      {"unterminated string", "\"abc"},
      {"too deep", std::string(100, '[') + std::string(100, ']')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    JsonValue value;
    EXPECT_FALSE(ParseJson(c.text, value));
  }
}
