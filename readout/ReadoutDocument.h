#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Readout.h"
#include "ReadoutRecord.h"

// The read-out as one JSON document (`--json`, and each member of a set's document): its one
// writer and its one reader. Members keep the order below.
//
// Monitor texts are 8-bit. In the document each byte is the character of that code point
// (Latin-1: the byte 0xE9 is "\u00e9"), and reading turns each character back into its byte.

struct DocumentVersion {
  int kind = 0;
  int major = 0;
  int minor = 0;
};

struct DocumentIdentity {
  int32_t serialNumber = 0;
  int32_t modelCode = 0;
  std::optional<std::string> modelName;  // null for a code the table does not hold
  int32_t positionCode = 0;
  std::optional<std::string> positionName;
  std::vector<DocumentVersion> versions;  // the reported versions, in the monitor's order
};

struct DocumentParameter {
  int number = 0;
  std::string name;
  std::string section;                            // "Global" or "Local"
  std::optional<int32_t> value;                   // null where the row has none; "reason" then says why
  NoValueReason reason = NoValueReason::NotRead;  // without a value: "noAnswer", "noNumber", "notRead"
};

struct ReadoutDocument {
  std::string port;                    // "COM1"; a set names a member by its COM name or path
  std::optional<std::string> device;   // a set's member only: the device its read-out opened
  std::string status;                  // the last status text
  std::optional<std::string> ended;    // a set's member only: how its read-out ended
  std::optional<int> exitStatus;       // a set's member only: its read-out's exit status
  std::optional<std::string> logFile;  // null when no log was stored
  // The log was stored with the identity and all 49 values in it (see ReadoutRecord::Complete).
  bool complete = false;
  // False for a set's member whose read-out left no document: info, identity and parameters
  // are then left out.
  bool hasReadout = true;
  std::array<std::string, kInfoLineCount> info;  // the info lines as the list shows them
  std::optional<DocumentIdentity> identity;      // null when the identity was not read
  std::vector<DocumentParameter> parameters;     // all rows, or none when they were not read
  // Against the log this read-out replaced; null when there was none.
  std::optional<std::vector<RecordDifference>> changesSinceLastReadout;
};

// The document of the read-out `readout` last made, `status` its last status text; `changes`
// what the earlier log showed (null when there was none).
ReadoutDocument DocumentOfReadout(const Readout& readout, const std::string& status,
                                  const ChangesSinceLastReadout* changes = nullptr);
// `changes` as the document holds them: null without an earlier log.
std::optional<std::vector<RecordDifference>> DocumentChanges(const ChangesSinceLastReadout* changes);

// The values the document holds, and the record of them, as RecordOfReadout makes it of the
// read-out itself.
ReadoutValues ValuesOfDocument(const ReadoutDocument& document);
ReadoutRecord RecordOfDocument(const ReadoutDocument& document, const std::string& source);

// The document as text: two blanks of indent a level, an array of plain values and each row
// or version on one line, ASCII only, a line end at the end.
std::string DocumentText(const ReadoutDocument& document);
std::string DocumentText(const nlohmann::ordered_json& json);
// DocumentText of DocumentOfReadout.
std::string ReadoutJson(const Readout& readout, const std::string& status,
                        const ChangesSinceLastReadout* changes = nullptr);

// Reads a document DocumentText wrote. False for anything else: no JSON, trailing text, a
// member missing or of another type, a number outside 32 bits, a character above U+00FF.
bool ParseReadoutDocument(const std::string& text, ReadoutDocument& document);

// The 8-bit conversion at the document's edge, for whatever else a document holds.
nlohmann::ordered_json JsonOfBytes(const std::string& bytes);
// JsonOfBytes, with an empty text as null: what every document writes for a text not known.
nlohmann::ordered_json JsonOfTextOrNull(const std::string& text);

// The member of a document that names the device a port stands for; the set's document puts
// what it knows of the device's adapter right after it.
constexpr char kDeviceKey[] = "device";
// Throws (a std::exception) for a value that is no string or holds a character above U+00FF.
std::string BytesOfJson(const nlohmann::ordered_json& text);

// The conversions ParseReadoutDocument and DocumentText use; from_json throws as BytesOfJson.
// A difference is {"label", "old", "new"} wherever a document lists one.
void to_json(nlohmann::ordered_json& json, const ReadoutDocument& document);
void to_json(nlohmann::ordered_json& json, const RecordDifference& difference);
void from_json(const nlohmann::ordered_json& json, ReadoutDocument& document);
