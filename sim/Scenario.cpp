/*
 * Reads, changes and prints the settings that drive the simulated monitor. One table, kKeys, pairs
 * each named key with a function that parses its value and one that writes it back; the numbered
 * "param.<i>" keys are handled beside it. LoadScenario reads a file for ParseScenario, which
 * strips comments and passes each key and value to ApplyScenarioSetting, the same entry the
 * command line uses. Both work on a copy and assign it only on success, so a failure leaves the
 * caller's scenario as it was and puts the reason in `error`. FormatScenario goes the other way
 * and writes text that ParseScenario can read.
 */
#include "Scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Plausible answers of a monitor in use. Rows 8, 9, 14, 15, 16 and 35 are shown in hex and
// answered so; rows 39 to 48 hold two bytes and are read as hex digits.
const char* const kDefaultParameters[kMonitorParameterCount] = {
    "100", "1",   "0",   "1",   "90",   "85",   "80",   "0",   "0x1F", "0x00",  // 0-9
    "0",   "0",   "1",   "4",   "0x00", "0x01", "0x01", "0",   "12",   "-3",    // 10-19
    "0",   "2",   "0",   "1",   "0",    "2",    "0",    "0",   "0",    "1",     // 20-29
    "0",   "0",   "0",   "0",   "0",    "0x00", "0",    "0",   "57",   "a14",   // 30-39
    "a0f", "a12", "a10", "b03", "b05",  "b01",  "b04",  "305", "2f0",           // 40-48
};

// The carriage return counts as a blank, so files with CR LF line ends parse like those with LF.
// Line feeds don't occur here, as getline has already removed them.
std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text values take \\, \r, \n, \t and \xNN, so that any byte can go into a reply.
bool Unescape(const std::string& value, std::string& out) {
  // `out` is cleared first and may be half filled on failure, so it must not be the same string as
  // `value`, and a caller that needs the old text has to pass a temporary, as ParseText does.
  out.clear();
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // A backslash as the last character has nothing to escape and makes the whole value bad.
    if (++i == value.size()) return false;
    switch (value[i]) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Both digits are required: "\x3E" gives '>', while "\x3" fails.
        if (i + 2 >= value.size()) return false;
        const int high = HexDigit(value[i + 1]);
        const int low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own increment then passes the 'x'.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The inverse of Unescape. Blanks at either end and '#' are escaped too, since parsing trims
// the one and takes the other for a comment.
std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a byte from 0x80 up could be negative as a char and would give a negative
    // index into kHex.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only the outermost blanks need this: "a b" is written as it is, but a text of one space
    // becomes "\x20".
    const bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F || c == '#' || edgeBlank) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A whole decimal or 0x-prefixed hexadecimal number within [min, max].
bool ParseNumber(const std::string& value, long long min, long long max, long long& out) {
  if (value.empty()) return false;
  // "0x" alone is too short to count as hexadecimal; it is read as decimal, stops at the 'x' and
  // is refused.
  const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  const char* begin = value.c_str() + (hex ? 2 : 0);
  // strtoll would also take blanks and a sign where none belongs.
  if (hex ? HexDigit(begin[0]) < 0 : value[0] != '-' && (value[0] < '0' || value[0] > '9')) return false;
  char* end = nullptr;
  // strtoll reports overflow only through errno and returns a clamped number, so errno must be
  // cleared first and checked afterwards.
  errno = 0;
  // The base is given explicitly, so a leading zero does not mean octal: "010" is ten.
  const long long n = std::strtoll(begin, &end, hex ? 16 : 10);
  // A lone "-" passes the check on the first character, but strtoll then consumes nothing and
  // leaves `end` at `begin`.
  if (errno != 0 || *end != '\0' || end == begin) return false;
  if (n < min || n > max) return false;
  out = n;
  return true;
}

// The cast does no checking of its own, so the caller must pass limits that fit T, such as 0 to
// 255 for a byte. On failure `out` keeps its value.
template <typename T>
bool ParseInto(const std::string& value, long long min, long long max, T& out) {
  long long n = 0;
  if (!ParseNumber(value, min, max, n)) return false;
  out = static_cast<T>(n);
  return true;
}

// Only these lower-case spellings count; "True" is a bad value, not false.
bool ParseBool(const std::string& value, bool& out) {
  if (value == "true" || value == "yes" || value == "on" || value == "1")
    out = true;
  else if (value == "false" || value == "no" || value == "off" || value == "0")
    out = false;
  else
    return false;
  return true;
}

bool ParseMode(const std::string& value, MonitorMode& out) {
  if (value == "boot" || value == "1")
    out = MonitorMode::Boot;
  else if (value == "test" || value == "2")
    out = MonitorMode::Test;
  else if (value == "application" || value == "3")
    out = MonitorMode::Application;
  else
    return false;
  return true;
}

// Gives the spellings ParseMode accepts, so that a printed scenario can be read again. The switch
// has no default, which lets the compiler warn when a mode is added but not named here.
const char* ModeName(MonitorMode mode) {
  switch (mode) {
    case MonitorMode::Boot:
      return "boot";
    case MonitorMode::Test:
      return "test";
    case MonitorMode::Application:
      return "application";
  }
  return "?";
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  // An empty or blank value is a list without items, which is how versions or inserts are cleared.
  if (Trim(value).empty()) return items;
  std::stringstream in(value);
  std::string item;
  while (std::getline(in, item, ',')) items.push_back(Trim(item));
  // getline yields no item after a final comma. Adding an empty one makes "1:2," fail in the
  // parsers instead of passing as "1:2".
  if (!value.empty() && value.back() == ',') items.emplace_back();
  return items;
}

// "kind:major.minor,..."
bool ParseVersions(const std::string& value, std::vector<VersionEntry>& out) {
  std::vector<VersionEntry> versions;
  for (const std::string& item : SplitList(value)) {
    const size_t colon = item.find(':');
    // The dot is looked for after the colon, so "1.2:3" is refused. For "3:1.5" the colon is at 1
    // and the dot at 3, which gives kind 3, major 1 and minor 5.
    const size_t dot = item.find('.', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || dot == std::string::npos) return false;
    VersionEntry e{};
    if (!ParseInto(Trim(item.substr(0, colon)), 0, 255, e.kind) ||
        !ParseInto(Trim(item.substr(colon + 1, dot - colon - 1)), 0, 255, e.major) ||
        !ParseInto(Trim(item.substr(dot + 1)), 0, 255, e.minor))
      return false;
    versions.push_back(e);
  }
  if (versions.size() > 255) return false;  // the count travels in one byte
  out = versions;
  return true;
}

std::string FormatVersions(const std::vector<VersionEntry>& versions) {
  std::string out;
  for (const VersionEntry& e : versions) {
    if (!out.empty()) out += ',';
    // to_string turns the byte fields into digits; appended directly they would be taken as
    // characters.
    out += std::to_string(e.kind) + ":" + std::to_string(e.major) + "." + std::to_string(e.minor);
  }
  return out;
}

// "index:byte,..."
bool ParseInserts(const std::string& value, std::vector<ReplyInsert>& out) {
  std::vector<ReplyInsert> inserts;
  for (const std::string& item : SplitList(value)) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    ReplyInsert insert{};
    if (!ParseInto(Trim(item.substr(0, colon)), 0, 1000, insert.index) ||
        !ParseInto(Trim(item.substr(colon + 1)), 0, 255, insert.byte))
      return false;
    inserts.push_back(insert);
  }
  // AnswerText needs ascending indexes, and the user may list them in any order. Entries with the
  // same index keep their order here, and since AnswerText inserts them one after another at that
  // place, the later one ends up in front.
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const ReplyInsert& a, const ReplyInsert& b) { return a.index < b.index; });
  out = inserts;
  return true;
}

std::string FormatInserts(const std::vector<ReplyInsert>& inserts) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const ReplyInsert& i : inserts) {
    if (!out.empty()) out += ',';
    // The index is written in decimal and the byte in hexadecimal, as in "3:0x1F"; ParseNumber
    // takes both forms.
    out += std::to_string(i.index) + ":0x" + kHex[i.byte >> 4] + kHex[i.byte & 15];
  }
  return out;
}

// Unescapes into a temporary, so a bad escape near the end of a value can't leave half a text in
// the scenario.
bool ParseText(const std::string& value, std::string& out) {
  std::string text;
  if (!Unescape(value, text)) return false;
  out = text;
  return true;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// One key: how a value sets it and how it is written back.
struct Key {
  // Plain function pointers suffice, because the lambdas in the table capture nothing. `set`
  // returns false for a bad value, and ApplyScenarioSetting words the message.
  const char* name;
  bool (*set)(Scenario&, const std::string&);
  std::string (*get)(const Scenario&);
};

// An entry here is all a new key needs: it can then be set from a file or the command line and is
// printed, in table order. The limits in each setter protect the code that uses the value. The
// serial number stops at 0x0FFFFFFF, the 28 bits IdentityReply can send, piece_bytes starts at 1
// so that splitting makes progress, and -1 stands for no row or no override.
const Key kKeys[] = {
    {"start_mode", [](Scenario& s, const std::string& v) { return ParseMode(v, s.startMode); },
     [](const Scenario& s) { return std::string(ModeName(s.startMode)); }},
    {"silent", [](Scenario& s, const std::string& v) { return ParseBool(v, s.silent); },
     [](const Scenario& s) { return Bool(s.silent); }},
    {"text_in_all_modes", [](Scenario& s, const std::string& v) { return ParseBool(v, s.textInAllModes); },
     [](const Scenario& s) { return Bool(s.textInAllModes); }},
    {"reply_delay_ms", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 3600000, s.replyDelayMs); },
     [](const Scenario& s) { return std::to_string(s.replyDelayMs); }},
    {"lead_byte",
     [](Scenario& s, const std::string& v) {
       std::string text;
       // The length is checked after unescaping, so "\x3E" is four characters in the file but one
       // valid byte. An empty value is refused, since each text reply starts with this byte.
       if (!Unescape(v, text) || text.size() != 1) return false;
       s.leadByte = static_cast<uint8_t>(text[0]);
       return true;
     },
     [](const Scenario& s) { return Escape(std::string(1, static_cast<char>(s.leadByte))); }},
    {"probe_reply", [](Scenario& s, const std::string& v) { return ParseText(v, s.probeReply); },
     [](const Scenario& s) { return Escape(s.probeReply); }},
    {"switch_reply", [](Scenario& s, const std::string& v) { return ParseText(v, s.switchReply); },
     [](const Scenario& s) { return Escape(s.switchReply); }},
    {"unknown_reply", [](Scenario& s, const std::string& v) { return ParseText(v, s.unknownReply); },
     [](const Scenario& s) { return Escape(s.unknownReply); }},
    {"line_end", [](Scenario& s, const std::string& v) { return ParseText(v, s.lineEnd); },
     [](const Scenario& s) { return Escape(s.lineEnd); }},
    {"serial", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 0x0FFFFFFF, s.serialNumber); },
     [](const Scenario& s) { return std::to_string(s.serialNumber); }},
    {"model", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 255, s.modelCode); },
     [](const Scenario& s) { return std::to_string(s.modelCode); }},
    {"position", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 255, s.positionCode); },
     [](const Scenario& s) { return std::to_string(s.positionCode); }},
    {"versions", [](Scenario& s, const std::string& v) { return ParseVersions(v, s.versions); },
     [](const Scenario& s) { return FormatVersions(s.versions); }},
    {"no_identity", [](Scenario& s, const std::string& v) { return ParseBool(v, s.noIdentity); },
     [](const Scenario& s) { return Bool(s.noIdentity); }},
    {"identity_echo", [](Scenario& s, const std::string& v) { return ParseBool(v, s.identityEcho); },
     [](const Scenario& s) { return Bool(s.identityEcho); }},
    {"identity_length", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 100000, s.identityLength); },
     [](const Scenario& s) { return std::to_string(s.identityLength); }},
    {"identity_entries", [](Scenario& s, const std::string& v) { return ParseInto(v, -1, 255, s.identityEntries); },
     [](const Scenario& s) { return std::to_string(s.identityEntries); }},
    {"stop_after_row",
     [](Scenario& s, const std::string& v) { return ParseInto(v, -1, kMonitorParameterCount - 1, s.stopAfterRow); },
     [](const Scenario& s) { return std::to_string(s.stopAfterRow); }},
    {"hangup_after_row",
     [](Scenario& s, const std::string& v) { return ParseInto(v, -1, kMonitorParameterCount - 1, s.hangUpAfterRow); },
     [](const Scenario& s) { return std::to_string(s.hangUpAfterRow); }},
    {"hangup_delay_ms", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 3600000, s.hangUpDelayMs); },
     [](const Scenario& s) { return std::to_string(s.hangUpDelayMs); }},
    {"gap_ms", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 3600000, s.gapMs); },
     [](const Scenario& s) { return std::to_string(s.gapMs); }},
    {"piece_bytes", [](Scenario& s, const std::string& v) { return ParseInto(v, 1, 100000, s.pieceBytes); },
     [](const Scenario& s) { return std::to_string(s.pieceBytes); }},
    {"insert", [](Scenario& s, const std::string& v) { return ParseInserts(v, s.inserts); },
     [](const Scenario& s) { return FormatInserts(s.inserts); }},
    // A burst beyond 64 MiB would only exhaust memory; it is long enough for any read-out.
    {"flood", [](Scenario& s, const std::string& v) { return ParseInto(v, 0, 64ll << 20, s.floodBytes); },
     [](const Scenario& s) { return std::to_string(s.floodBytes); }},
};

const char kParamPrefix[] = "param.";

// The row of a "param.<i>" key, or -1.
int ParamRow(const std::string& key) {
  // The array's size includes the terminating zero, which must not be compared; that leaves 6
  // characters.
  const size_t prefix = sizeof kParamPrefix - 1;
  if (key.compare(0, prefix, kParamPrefix) != 0) return -1;
  const std::string digits = key.substr(prefix);
  long long row = 0;
  // Only the plain decimal form, as the commands carry it: "param.07" is no key.
  if (!ParseNumber(digits, 0, kMonitorParameterCount - 1, row) || std::to_string(row) != digits) return -1;
  return static_cast<int>(row);
}

}  // namespace

std::array<std::string, kMonitorParameterCount> Scenario::DefaultParameters() {
  std::array<std::string, kMonitorParameterCount> parameters;
  // Converts each literal to a std::string. The table must therefore have an entry for every row:
  // a missing one would be a null pointer, from which no string may be built.
  std::copy(std::begin(kDefaultParameters), std::end(kDefaultParameters), parameters.begin());
  return parameters;
}

// Each entry is kind, major and minor, so FormatScenario prints these as
// "0:1.0,1:1.2,2:3.0,3:1.5".
std::vector<VersionEntry> Scenario::DefaultVersions() {
  // FPGA, boot, test and application firmware.
  return {{0, 1, 0}, {1, 1, 2}, {2, 3, 0}, {3, 1, 5}};
}

bool ApplyScenarioSetting(Scenario& out, const std::string& key, const std::string& value, std::string& error) {
  // The setters write to this copy, and `out` is replaced only once the value has been accepted.
  Scenario changed = out;
  bool known = false;
  bool ok = false;
  // Rows are tried first, since their keys are not in the table.
  const int row = ParamRow(key);
  if (row >= 0) {
    known = true;
    ok = ParseText(value, changed.parameters[row]);
  } else {
    for (const Key& k : kKeys) {
      if (key != k.name) continue;
      known = true;
      ok = k.set(changed, value);
      break;
    }
  }
  // Unknown keys are told apart from bad values, so a misspelt key isn't reported as a problem
  // with its value.
  if (!known) {
    error = "unknown key \"" + key + "\"";
    return false;
  }
  if (!ok) {
    error = "bad value \"" + value + "\" for " + key;
    return false;
  }
  out = changed;
  return true;
}

bool ParseScenario(const std::string& text, Scenario& out, std::string& error) {
  // Starting from `out` means that a key the text leaves out keeps the value it had, and that a
  // later line for the same key replaces an earlier one.
  Scenario changed = out;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in a message matches what an editor
  // shows.
  for (int number = 1; std::getline(in, line); ++number) {
    // A comment runs from a '#' at the start or after a blank; a value writes '#' as \x23.
    for (size_t hash = 0; (hash = line.find('#', hash)) != std::string::npos; ++hash) {
      // In "flood=5 # note" the '#' follows a blank and the rest is cut, while in
      // "probe_reply=a#b" it stays part of the value. The test for 0 comes first to keep hash - 1
      // from running below the start of the line.
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    }
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) continue;
    // Only the first '=' separates, so a value may hold others without escaping. Blanks around it
    // are trimmed from both sides.
    const size_t equals = trimmed.find('=');
    std::string reason;
    if (equals == std::string::npos) {
      reason = "expected key=value";
    } else if (ApplyScenarioSetting(changed, Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1)),
                                    reason)) {
      continue;
    }
    // The first bad line ends the parse, and the settings accepted before it are discarded with
    // the copy.
    error = "line " + std::to_string(number) + ": " + reason;
    return false;
  }
  out = changed;
  return true;
}

bool LoadScenario(const std::string& path, Scenario& out, std::string& error) {
  // Opened as binary so the bytes arrive untranslated; Trim takes care of any carriage returns.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) {
    error = path + ": cannot be read";
    return false;
  }
  if (ParseScenario(text.str(), out, error)) return true;
  // The reasons nest from the outside in: path, line number, then what was wrong.
  error = path + ": " + error;
  return false;
}

std::string FormatScenario(const Scenario& scenario) {
  std::string out;
  // Values go through the same table as parsing, and texts come out escaped, so that blanks at the
  // ends, '#' and control bytes survive being read back.
  for (const Key& k : kKeys) out += std::string(k.name) + "=" + k.get(scenario) + "\n";
  for (int i = 0; i < kMonitorParameterCount; ++i)
    out += kParamPrefix + std::to_string(i) + "=" + Escape(scenario.parameters[i]) + "\n";
  return out;
}
