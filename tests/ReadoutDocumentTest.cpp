/*
 * Checks that a read-out's JSON document can be written and read back without loss. Simulated
 * read-outs and a hand-filled document go through DocumentText or ReadoutJson, then through
 * ParseReadoutDocument, and the result is compared with the source and written again to the same
 * text. Two smaller groups test the mapping between 8-bit texts and JSON strings, and the texts
 * the parser has to refuse. EveryMember supplies both the full round trip and the base that the
 * refusal cases damage.
 */
#include "ReadoutDocument.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RecordingReadout.h"
#include "SameRecord.h"
#include "SimulatedReadout.h"
#include "TempFolder.h"

namespace {

using Json = nlohmann::ordered_json;

// The 256 characters start with a zero byte, so the text must be handled by its length; code that
// stops at the first zero would see it as empty.
std::string AllBytes() {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Gives the top-level names in the order they stand in the text. That works because Json is
// ordered_json; the plain nlohmann::json sorts its keys and would hide a changed order.
std::vector<std::string> MemberNames(const std::string& text) {
  const Json json = Json::parse(text);
  std::vector<std::string> names;
  for (const auto& member : json.items()) names.push_back(member.key());
  return names;
}

// A set's entry with every member filled, texts with every byte value, numbers at the ends of
// their range.
ReadoutDocument EveryMember() {
  ReadoutDocument doc;
  doc.port = "/dev/serial/by-id/usb-\xe9";
  doc.device = "/dev/ttyUSB0";
  doc.status = "Done.\nLog file Orv L50 4242.txt stored " + AllBytes();
  doc.ended = "done";
  doc.exitStatus = 0;
  doc.logFile = "Orv L50 4242 (COM2).txt";
  for (size_t i = 0; i < doc.info.size(); ++i) doc.info[i] = "line \xb0\xff" + std::to_string(i);
  // One info line is left empty, to show that an empty line keeps its place in the array and is
  // not dropped.
  doc.info[6] = "";
  DocumentIdentity id;
  id.serialNumber = INT32_MIN;
  id.modelCode = 99;  // outside the table: no name
  id.positionCode = 1;
  id.positionName = "L Front";
  id.versions = {{0, 1, 0}, {125, 255, 0}};
  doc.identity = id;
  // Rows 0, 3, 6 and so on get no value, the others row * 1000, so that null and numbers alternate
  // through both sections.
  for (int row = 0; row < kParameterCount; ++row)
    doc.parameters.push_back({row, "Row \xe4" + std::to_string(row), row < kGlobalParameterCount ? "Global" : "Local",
                              row % 3 == 0 ? std::nullopt : std::optional<int32_t>(row * 1000)});
  // Rows 1 and 2 take the extremes because they already hold numbers (1 % 3 and 2 % 3 are not 0);
  // the rows with null stay as they are.
  doc.parameters[1].value = INT32_MAX;
  doc.parameters[2].value = INT32_MIN;
  doc.changesSinceLastReadout = std::vector<RecordDifference>{{"Type:", "Orv L5\xe9", ""}, {" 0 Volume:", "100", "90"}};
  return doc;
}

// Writing a document and reading it back gives the record of the read-out itself, for every
// kind of monitor the simulator plays.
TEST(ReadoutDocumentTest, ReadoutWrittenAndReadBackGivesItsRecord) {
  // Codes the name tables do not hold, so that the document must carry the numbers with null
  // names.
  Scenario outside;
  outside.modelCode = 99;
  outside.positionCode = 40;
  const struct {
    const char* label;
    Scenario scenario;
  } cases[] = {
      {"healthy", ScenarioNamed("")},
      {"values that do not convert: null values", ScenarioNamed("bad-values.conf")},
      {"no identity: identity null", ScenarioNamed("no-identity.conf")},
      {"monitor stops answering half-way", ScenarioNamed("stop-after-row.conf")},
      {"model and position outside the tables: null names", outside},
      {"port did not open: no parameters", ScenarioNamed("silent.conf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    RecordingReadout readout;
    RunSimulatedReadout(c.scenario, folder.Str(), readout);
    // The last status text shown is the one that goes into the document.
    const std::string written = ReadoutJson(readout, readout.StatusTexts().back());

    ReadoutDocument doc;
    ASSERT_TRUE(ParseReadoutDocument(written, doc)) << written;
    ExpectSameRecord(RecordOfDocument(doc, "COM1"), RecordOfReadout(readout, "COM1"));
    // Writing the parsed document again must give the same text, which also catches differences
    // that the record does not hold.
    EXPECT_EQ(DocumentText(doc), written);
  }
}

TEST(ReadoutDocumentTest, EveryMemberAndEveryByteSurvive) {
  const ReadoutDocument doc = EveryMember();
  const std::string written = DocumentText(doc);
  // Holds whether char is signed or not: a byte from 0x80 up is either negative, and fails the
  // first bound, or above 0x7E, and fails the second.
  for (const char c : written) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not ASCII: " << written;
  EXPECT_EQ(MemberNames(written),
            (std::vector<std::string>{"port", "device", "status", "ended", "exitStatus", "logFile", "complete", "info",
                                      "identity", "parameters", "changesSinceLastReadout"}));

  ReadoutDocument back;
  ASSERT_TRUE(ParseReadoutDocument(written, back)) << written;
  EXPECT_EQ(back.port, doc.port);
  EXPECT_EQ(back.device, doc.device);
  EXPECT_EQ(back.status, doc.status);
  EXPECT_EQ(back.ended, doc.ended);
  EXPECT_EQ(back.exitStatus, doc.exitStatus);
  EXPECT_EQ(back.logFile, doc.logFile);
  EXPECT_EQ(back.info, doc.info);
  ASSERT_TRUE(back.identity);
  EXPECT_EQ(back.identity->serialNumber, INT32_MIN);
  // Code 99 has no name, so null must come back as an absent value and not as an empty text.
  EXPECT_EQ(back.identity->modelName, std::nullopt);
  EXPECT_EQ(back.identity->positionName, "L Front");
  ASSERT_EQ(back.identity->versions.size(), 2u);
  EXPECT_EQ(back.identity->versions[1].major, 255);
  ASSERT_EQ(back.parameters.size(), doc.parameters.size());
  for (size_t row = 0; row < doc.parameters.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(back.parameters[row].number, doc.parameters[row].number);
    EXPECT_EQ(back.parameters[row].name, doc.parameters[row].name);
    EXPECT_EQ(back.parameters[row].section, doc.parameters[row].section);
    EXPECT_EQ(back.parameters[row].value, doc.parameters[row].value);
  }
  ASSERT_TRUE(back.changesSinceLastReadout);
  ASSERT_EQ(back.changesSinceLastReadout->size(), 2u);
  EXPECT_EQ((*back.changesSinceLastReadout)[0].oldText, "Orv L5\xe9");
  EXPECT_EQ((*back.changesSinceLastReadout)[0].newText, "");
  EXPECT_EQ(DocumentText(back), written);
}

// A set's member whose read-out left no document: the set's members and the status only.
TEST(ReadoutDocumentTest, MemberWithoutReadout) {
  ReadoutDocument doc;
  doc.port = "COM3";
  doc.device = "/dev/ttyS2";
  doc.status = "Could not start the read-out";
  doc.ended = "ended with exit status 3";
  doc.exitStatus = 3;
  // Without a read-out, info, identity and parameters are left out altogether, while logFile and
  // changesSinceLastReadout stay in the text and read back as absent.
  doc.hasReadout = false;
  const std::string written = DocumentText(doc);
  EXPECT_EQ(MemberNames(written), (std::vector<std::string>{"port", "device", "status", "ended", "exitStatus",
                                                            "logFile", "complete", "changesSinceLastReadout"}));
  ReadoutDocument back;
  ASSERT_TRUE(ParseReadoutDocument(written, back)) << written;
  EXPECT_FALSE(back.hasReadout);
  EXPECT_EQ(back.logFile, std::nullopt);
  EXPECT_EQ(back.changesSinceLastReadout, std::nullopt);
  EXPECT_FALSE(RecordOfDocument(back, "COM3").IdentityRead());
  EXPECT_EQ(DocumentText(back), written);
}

// Each byte of a monitor text is the character of that code point in the document, and back.
TEST(ReadoutDocumentTest, EightBitTextsAtTheEdge) {
  const struct {
    const char* label;
    std::string bytes;
    std::string json;
  } cases[] = {
      {"ASCII as it is", "Orv L50", "\"Orv L50\""},
      {"line feed, quote, backslash", "a\n\"\\", "\"a\\n\\\"\\\\\""},
      {"control byte", std::string("\x01\x00", 2), "\"\\u0001\\u0000\""},
      {"0x80, the first byte above ASCII", "\x80", "\"\\u0080\""},
      {"degree sign of Latin-1", "\xb0", "\"\\u00b0\""},
      {"0xFF", "\xff", "\"\\u00ff\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(JsonOfBytes(c.bytes).dump(-1, ' ', true), c.json);
    EXPECT_EQ(BytesOfJson(Json::parse(c.json)), c.bytes);
  }
  // The UTF-8 pair C3 A9 encodes code point 0xE9, so it must give the same byte as the escaped
  // form would.
  EXPECT_EQ(BytesOfJson(Json::parse("\"\xc3\xa9\"")), "\xe9") << "the same character in UTF-8";
  EXPECT_EQ(BytesOfJson(JsonOfBytes(AllBytes())), AllBytes());
  // 0x100 is the first code point above 0xFF, the largest value a byte can hold.
  EXPECT_ANY_THROW(BytesOfJson(Json::parse("\"\\u0100\""))) << "no byte stands for it";
}

TEST(ReadoutDocumentTest, RefusesWhatItDidNotWrite) {
  // Each case below changes one thing in this document. Its content reads back in the test above,
  // so a refusal points to that one change.
  Json good = EveryMember();
  // Works on a copy, so the cases stay independent. The pointer should name a member that exists,
  // since assigning through a pointer can also create one, and the case would then test something
  // else.
  const auto with = [&](const std::string& pointer, const Json& value) {
    Json doc = good;
    doc[Json::json_pointer(pointer)] = value;
    return doc.dump();
  };
  const auto without = [&](const std::string& name) {
    Json doc = good;
    doc.erase(name);
    return doc.dump();
  };
  // The number cases stand just outside int32_t: 2147483648 is INT32_MAX + 1 and -2147483649 is
  // INT32_MIN - 1. The text that is not UTF-8 is spelled out by hand, because dump() throws on
  // such a string.
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty (a child that died before writing)", ""},
      {"cut short", good.dump().substr(0, 200)},
      {"trailing text", good.dump() + " {}"},
      {"no object", "[]"},
      {"nested deeper than any document", std::string(100000, '[') + std::string(100000, ']')},
      {"status missing", without("status")},
      {"changes missing", without("changesSinceLastReadout")},
      {"port a number", with("/port", 1)},
      {"six info lines", with("/info", Json::array({"", "", "", "", "", ""}))},
      {"value above 32 bits", with("/parameters/1/value", 2147483648LL)},
      {"value below 32 bits", with("/parameters/1/value", -2147483649LL)},
      {"value with a fraction", with("/parameters/1/value", 1.5)},
      {"value a string", with("/parameters/1/value", "1")},
      {"identity without versions", with("/identity", Json{{"serialNumber", 1}})},
      {"a character no byte stands for", with("/status", "\xc4\x80")},
      {"not UTF-8", "{\"port\": \"\xe9\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReadoutDocument doc;
    EXPECT_FALSE(ParseReadoutDocument(c.text, doc));
  }
}

}  // namespace
