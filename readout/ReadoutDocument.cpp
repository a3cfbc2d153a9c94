/*
 * Turns a read-out into a JSON document and back, and lays the JSON out as text. Going out,
 * DocumentOfReadout gathers plain values, the to_json functions build an ordered tree of them and
 * Layout writes that tree. Coming in, ParseReadoutDocument parses the text and the from_json
 * functions check and copy the members; ValuesOfDocument and RecordOfDocument then rebuild values
 * and a record from the result. The two conversions of a type mirror each other, so a member added
 * to one needs its counterpart in the other. Monitor texts pass through JsonOfBytes and
 * BytesOfJson, because nlohmann strings must be UTF-8.
 */
#include "ReadoutDocument.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Names.h"
#include "PortAddress.h"
#include "TextFormat.h"

using Json = nlohmann::ordered_json;

namespace {

// What a reader refuses beyond what nlohmann itself refuses.
class NotADocument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks the range before narrowing, as nlohmann's own get<int32_t>() would convert a number that
// is too large without complaint. 2147483647 passes, while 2147483648, 1.5 and "1" throw.
int32_t Int32Of(const Json& json) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // The parser stores a number without a minus sign as unsigned, so it is compared as uint64_t;
  // going through int64_t first could turn a huge value negative and let it pass.
  if (json.is_number_unsigned() && json.get<uint64_t>() <= static_cast<uint64_t>(kMax))
    return static_cast<int32_t>(json.get<uint64_t>());
  // is_number_integer() is true for unsigned numbers too. They are excluded here because those
  // that reach this line have already failed the upper limit.
  if (json.is_number_integer() && !json.is_number_unsigned() && json.get<int64_t>() >= kMin &&
      json.get<int64_t>() <= kMax)
    return static_cast<int32_t>(json.get<int64_t>());
  throw NotADocument("not a 32-bit whole number");
}

// Only a missing text becomes null; an empty one stays "", unlike in JsonOfTextOrNull.
Json JsonOfOptional(const std::optional<std::string>& text) { return text ? JsonOfBytes(*text) : Json(); }

std::optional<std::string> OptionalOf(const Json& json) {
  if (json.is_null()) return std::nullopt;
  return BytesOfJson(json);
}

}  // namespace

// Every type of the document, one pair each. ADL finds them for the nested values.
void to_json(Json& json, const DocumentVersion& v) {
  json = {{"kind", v.kind}, {"major", v.major}, {"minor", v.minor}};
}

// at() throws for a missing member, which is how the from_json functions here refuse an incomplete
// object.
void from_json(const Json& json, DocumentVersion& v) {
  v.kind = Int32Of(json.at("kind"));
  v.major = Int32Of(json.at("major"));
  v.minor = Int32Of(json.at("minor"));
}

void to_json(Json& json, const DocumentIdentity& id) {
  json = {{"serialNumber", id.serialNumber},
          {"modelCode", id.modelCode},
          {"modelName", JsonOfOptional(id.modelName)},
          {"positionCode", id.positionCode},
          {"positionName", JsonOfOptional(id.positionName)},
          {"versions", id.versions}};
}

// The names are read as they stand and not checked against the codes; ValuesOfDocument goes by the
// codes alone.
void from_json(const Json& json, DocumentIdentity& id) {
  id.serialNumber = Int32Of(json.at("serialNumber"));
  id.modelCode = Int32Of(json.at("modelCode"));
  id.modelName = OptionalOf(json.at("modelName"));
  id.positionCode = Int32Of(json.at("positionCode"));
  id.positionName = OptionalOf(json.at("positionName"));
  id.versions = json.at("versions").get<std::vector<DocumentVersion>>();
}

void to_json(Json& json, const DocumentParameter& p) {
  json = {{"number", p.number},
          {"name", JsonOfBytes(p.name)},
          {"section", JsonOfBytes(p.section)},
          {"value", p.value ? Json(*p.value) : Json()}};
  // Written only beside a null value, so a row with a value has no "reason" member at all.
  if (!p.value) json["reason"] = NoValueReasonKey(p.reason);
}

void from_json(const Json& json, DocumentParameter& p) {
  p.number = Int32Of(json.at("number"));
  p.name = BytesOfJson(json.at("name"));
  p.section = BytesOfJson(json.at("section"));
  const Json& value = json.at("value");
  p.value = value.is_null() ? std::nullopt : std::optional<int32_t>(Int32Of(value));
  // The reason is looked up only for a null value, and is then required: a missing or unknown key
  // refuses the whole document. With a value, p.reason keeps what it held before.
  if (!p.value && !NoValueReasonOfKey(BytesOfJson(json.at("reason")), p.reason)) throw NotADocument("no such reason");
}

void to_json(Json& json, const RecordDifference& d) {
  json = {{"label", JsonOfBytes(d.label)}, {"old", JsonOfBytes(d.oldText)}, {"new", JsonOfBytes(d.newText)}};
}

// The difference's `name` is not part of the document, so it is left as it was: empty in a newly
// made RecordDifference.
void from_json(const Json& json, RecordDifference& d) {
  d.label = BytesOfJson(json.at("label"));
  d.oldText = BytesOfJson(json.at("old"));
  d.newText = BytesOfJson(json.at("new"));
}

void to_json(Json& json, const ReadoutDocument& doc) {
  // The ordered JSON type keeps members in the order they are added, so the order of the
  // statements below is the order in the text.
  json = Json::object();
  json["port"] = JsonOfBytes(doc.port);
  if (doc.device) json[kDeviceKey] = JsonOfBytes(*doc.device);
  json["status"] = JsonOfBytes(doc.status);
  if (doc.ended) json["ended"] = JsonOfBytes(*doc.ended);
  if (doc.exitStatus) json["exitStatus"] = *doc.exitStatus;
  json["logFile"] = JsonOfOptional(doc.logFile);
  json["complete"] = doc.complete;
  if (doc.hasReadout) {
    // The reference points into the object's own storage, which may move when another member is
    // added. The lines are therefore filled in before "identity" is set.
    Json& info = json["info"] = Json::array();
    for (const std::string& line : doc.info) info.push_back(JsonOfBytes(line));
    json["identity"] = doc.identity ? Json(*doc.identity) : Json();
    json["parameters"] = doc.parameters;
  }
  json["changesSinceLastReadout"] = doc.changesSinceLastReadout ? Json(*doc.changesSinceLastReadout) : Json();
}

// Members that the writer may leave out are tested with contains(); those it always writes, such
// as "logFile" and "changesSinceLastReadout", must be there even when null.
void from_json(const Json& json, ReadoutDocument& doc) {
  if (!json.is_object()) throw NotADocument("not an object");
  // Starts from defaults so that optional members absent from the JSON do not keep values of an
  // earlier document.
  doc = ReadoutDocument{};
  doc.port = BytesOfJson(json.at("port"));
  if (json.contains(kDeviceKey)) doc.device = BytesOfJson(json.at(kDeviceKey));
  doc.status = BytesOfJson(json.at("status"));
  if (json.contains("ended")) doc.ended = BytesOfJson(json.at("ended"));
  if (json.contains("exitStatus")) doc.exitStatus = Int32Of(json.at("exitStatus"));
  doc.logFile = OptionalOf(json.at("logFile"));
  if (!json.at("complete").is_boolean()) throw NotADocument("complete");
  doc.complete = json.at("complete").get<bool>();
  // The presence of "info" stands for the whole group: with it, "identity" and "parameters" are
  // required too; without it, neither is looked at.
  doc.hasReadout = json.contains("info");
  if (doc.hasReadout) {
    const Json& info = json.at("info");
    // doc.info has a fixed length, so a shorter or longer list is refused rather than padded or
    // cut.
    if (!info.is_array() || info.size() != doc.info.size()) throw NotADocument("info lines");
    for (size_t i = 0; i < doc.info.size(); ++i) doc.info[i] = BytesOfJson(info[i]);
    const Json& identity = json.at("identity");
    if (!identity.is_null()) doc.identity = identity.get<DocumentIdentity>();
    doc.parameters = json.at("parameters").get<std::vector<DocumentParameter>>();
  }
  const Json& changes = json.at("changesSinceLastReadout");
  if (!changes.is_null()) doc.changesSinceLastReadout = changes.get<std::vector<RecordDifference>>();
}

Json JsonOfTextOrNull(const std::string& text) { return text.empty() ? Json() : JsonOfBytes(text); }

// Bytes below 0x80 are copied; any other becomes two UTF-8 bytes, its top two bits in the lead
// byte and the low six in the next. 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
Json JsonOfBytes(const std::string& bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

std::string BytesOfJson(const Json& text) {
  // A parsed string is valid UTF-8: a character up to U+00FF is one byte or a lead byte 0xC2
  // or 0xC3 with one continuation byte.
  const std::string& utf8 = text.get_ref<const std::string&>();
  std::string bytes;
  bytes.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      bytes += utf8[i];
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
      // The low two bits of the lead byte return to the top: 0xC3 0xA9 gives 3 << 6 = 0xC0, and
      // with 0x29 that is 0xE9. The ++i consumes the continuation byte so that the loop does not
      // see it as a character.
      bytes += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      throw NotADocument("a character above U+00FF");
    }
  }
  return bytes;
}

// An earlier log without differences gives an empty list, not null, so a reader can tell "nothing
// changed" from "nothing to compare with".
std::optional<std::vector<RecordDifference>> DocumentChanges(const ChangesSinceLastReadout* changes) {
  if (changes == nullptr || !changes->earlierLog) return std::nullopt;
  return changes->differences;
}

ReadoutDocument DocumentOfReadout(const Readout& readout, const std::string& status,
                                  const ChangesSinceLastReadout* changes) {
  const ReadoutValues& values = readout.values;
  ReadoutDocument doc;
  doc.port = ComPortName(readout.comPort);
  doc.status = status;
  // The log's name is given only for a read-out that ended as Done. `complete` depends on it, so
  // values that were all read still count as incomplete when no log was stored.
  if (readout.Outcome() == ReadoutOutcome::Done) doc.logFile = readout.logFileName;
  doc.complete = doc.logFile && RecordOfValues(values, doc.port).Complete();
  for (int i = 0; i < kInfoLineCount; ++i)
    doc.info[static_cast<size_t>(i)] = InfoListLine(values.identity, static_cast<InfoLine>(i));
  if (values.identity.read) {
    const ReadoutIdentity& identity = values.identity;
    DocumentIdentity id;
    id.serialNumber = identity.serialNumber;
    id.modelCode = identity.modelCode;
    // The lookup returns a null pointer for a code it has no name for; the name then stays unset
    // and is written as null beside the code.
    if (const char* name = ModelNameOf(id.modelCode)) id.modelName = name;
    id.positionCode = identity.positionCode;
    if (const char* name = PositionNameOf(id.positionCode)) id.positionName = name;
    // Slots of kind 0xFF are left out, so the document's list may be shorter than the slot array.
    for (const VersionEntry& v : identity.versions)
      if (v.kind != 0xFF) id.versions.push_back({v.kind, v.major, v.minor});
    doc.identity = std::move(id);
  }
  if (values.parametersRead) {
    for (int row = 0; row < kParameterCount; ++row) {
      const ParameterReading& reading = values.rows[static_cast<size_t>(row)];
      doc.parameters.push_back({row, kParameterNames[row], ParameterSection(row), reading.value, reading.reason});
    }
  }
  doc.changesSinceLastReadout = DocumentChanges(changes);
  return doc;
}

// The inverse of DocumentOfReadout as far as values go. Info lines and the model and position
// names are not taken over, since they can be formatted again from the codes.
ReadoutValues ValuesOfDocument(const ReadoutDocument& document) {
  ReadoutValues values;
  // Gives every slot and code its unread state first; version slots beyond those in the document
  // keep it.
  values.identity = UnreadIdentity();
  if (document.identity) {
    const DocumentIdentity& id = *document.identity;
    ReadoutIdentity& identity = values.identity;
    identity.read = true;
    identity.serialNumber = id.serialNumber;
    identity.modelCode = id.modelCode;
    identity.positionCode = id.positionCode;
    // A reported version stands in the slots from the first on, as the read-out keeps them.
    for (size_t i = 0; i < id.versions.size() && i < kVersionSlots; ++i) {
      const DocumentVersion& v = id.versions[i];
      identity.versions[i] =
          VersionEntry{static_cast<uint8_t>(v.kind), static_cast<uint8_t>(v.major), static_cast<uint8_t>(v.minor)};
    }
  }
  // Rows are matched by their place in the list, not by their `number`, so only a full list counts
  // as read. With any other length the loop below does not run and the rows stay at their
  // defaults.
  values.parametersRead = document.parameters.size() == kParameterCount;
  for (size_t row = 0; values.parametersRead && row < kParameterCount; ++row) {
    values.rows[row].value = document.parameters[row].value;
    values.rows[row].reason = document.parameters[row].reason;
  }
  return values;
}

ReadoutRecord RecordOfDocument(const ReadoutDocument& document, const std::string& source) {
  return RecordOfValues(ValuesOfDocument(document), source);
}

namespace {

bool IsPlain(const Json& value) { return !value.is_array() && !value.is_object(); }

// nlohmann writes each value and string; the layout is ours, to keep a row a line: two blanks of
// indent a level, an array of plain values on one line, and so an object of plain values inside
// an array (a parameter row, a version).
std::string Layout(const Json& value, int indent, bool inArray) {
  const auto plain = [](const Json& v) { return v.dump(-1, ' ', true); };
  if (IsPlain(value)) return plain(value);
  if (value.empty()) return value.is_array() ? "[]" : "{}";
  const std::string inner(static_cast<size_t>(indent + 1) * 2, ' ');
  const std::string outer(static_cast<size_t>(indent) * 2, ' ');
  if (value.is_array()) {
    const bool flat = std::all_of(value.begin(), value.end(), IsPlain);
    std::string out = "[";
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += flat ? ", " : ",";
      out += (flat ? "" : "\n" + inner) + Layout(*it, indent + 1, true);
    }
    return out + (flat ? "]" : "\n" + outer + "]");
  }
  // An object goes on one line only as an array element. The top-level object and objects held as
  // members are spread out even if all their values are plain.
  const bool flat = inArray && std::all_of(value.begin(), value.end(), IsPlain);
  std::string out = "{";
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ",";
    // Keys are dumped as JSON strings as well, so that they get the same quoting and escaping as
    // values.
    out += (flat ? (it != value.begin() ? " " : "") : "\n" + inner) + plain(Json(it.key())) + ": " +
           Layout(it.value(), indent + 1, false);
  }
  return out + (flat ? "}" : "\n" + outer + "}");
}

}  // namespace

std::string DocumentText(const Json& json) { return Layout(json, 0, false) + "\n"; }

std::string DocumentText(const ReadoutDocument& document) { return DocumentText(Json(document)); }

std::string ReadoutJson(const Readout& readout, const std::string& status, const ChangesSinceLastReadout* changes) {
  return DocumentText(DocumentOfReadout(readout, status, changes));
}

// `document` is assigned only once the whole conversion has succeeded, so it is unchanged when
// this returns false.
bool ParseReadoutDocument(const std::string& text, ReadoutDocument& document) {
  // With exceptions turned off, a syntax error yields a discarded value instead of a throw; the
  // try block below covers members that are missing or of the wrong type.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return false;
  try {
    document = json.get<ReadoutDocument>();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
