#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "MonitorProtocol.h"
#include "Names.h"

// What a read-out got from the monitor, as data: produced once by the read-out, and formatted
// for every output (the lists and so the log, JSON, the record) by the functions below, one per
// kind of line.

// Why a parameter row has no value.
enum class NoValueReason : uint8_t {
  NoAnswer,  // the monitor did not answer the row's query
  NoNumber,  // the reply held no number in the row's conversion
  NotRead,   // the row was not asked for: the parameter read-out did not get to it
  NotKept,   // a stored log shows no value ("?") and does not keep why
};

// As a person reads it: "no answer", "no number in the reply", "not read", "no value".
const char* NoValueReasonText(NoValueReason reason);
// As JSON names it: "noAnswer", "noNumber", "notRead", "notKept".
const char* NoValueReasonKey(NoValueReason reason);
// The reverse of NoValueReasonKey; false for any other text.
bool NoValueReasonOfKey(const std::string& key, NoValueReason& reason);

// One parameter row as the monitor answered it.
struct ParameterReading {
  std::string reply;                              // the reply text; "" after a failed exchange
  std::optional<int32_t> value;                   // converted from the reply in the row's conversion
  NoValueReason reason = NoValueReason::NotRead;  // why there is no value, where there is none
};

// The identity as the monitor reported it.
struct ReadoutIdentity {
  bool read = false;  // false: the fields below are 0 and every version slot unused
  int32_t serialNumber = 0;
  int32_t modelCode = 0;
  int32_t positionCode = 0;
  // The reported versions from the first slot on; kind 255 marks a slot not filled.
  VersionEntry versions[kVersionSlots] = {};
};

struct ReadoutValues {
  ReadoutIdentity identity;
  bool parametersRead = false;  // the read-out got through all rows (some may have no value)
  std::array<ParameterReading, kParameterCount> rows{};
};

// The identity with nothing read: codes 0, every version slot unused.
ReadoutIdentity UnreadIdentity();

// ---- Info lines ----

// The value of info line `line` ("Orv L50", "L Front", "123456", "1.5"): the model and position
// by name (their number where the table has none), a version as major.minor of the last entry
// of its kind. "" when the identity was not read or no entry is of the line's kind.
std::string InfoText(const ReadoutIdentity& identity, InfoLine line);
// The info list's line: its label filled to 20 columns, a blank and InfoText; "" where that is "".
std::string InfoListLine(const ReadoutIdentity& identity, InfoLine line);

// A parameter row's line and value text: ParameterLine and ParameterValueText (ParameterFormat.h).
