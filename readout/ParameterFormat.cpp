/*
 * Reads the numbers in a monitor's parameter replies and lays them out as list lines. KindOfRow
 * decides both directions: ConvertParameterReply uses it to pick the conversion and ParameterLine
 * to pick the display, so changing a row's kind changes how its reply is read as well.
 */
#include "ParameterFormat.h"

#include "Names.h"
#include "TextFormat.h"

namespace {

// 99 is above every base in use, so one comparison with the base rejects both non-digits and
// digits too large for it.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// Rows not listed are Decimal up to 38 and TwoByte from 39 on.
ParameterKind KindOfRow(int row) {
  switch (row) {
    case 8:
    case 9:
    case 14:
    case 15:
    case 16:
    case 35:
      return ParameterKind::Hex;
    default:
      return row >= 39 ? ParameterKind::TwoByte : ParameterKind::Decimal;
  }
}

bool ScanInteger(const std::string& text, bool hexOnly, int32_t& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int base = hexOnly ? 16 : 10;
  const bool hexPrefix = i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
  if (hexPrefix) {
    // "0x" must be followed by a hex digit to be part of a number; alone it matches nothing.
    if (i + 2 >= n || DigitValue(text[i + 2]) >= 16) return false;
    base = 16;
    i += 2;
  } else if (!hexOnly && i < n && text[i] == '0') {
    // The zero is not skipped, so it counts as a digit: "0" gives 0, "010" gives 8, and "08" stops
    // at the 8 and gives 0.
    base = 8;
  }

  // Unsigned, because its overflow is defined to wrap: "4294967295" ends as -1.
  uint32_t magnitude = 0;
  size_t digits = 0;
  for (; i < n && DigitValue(text[i]) < base; ++i, ++digits)
    magnitude = magnitude * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(text[i]));
  if (digits == 0) return false;
  if (negative) magnitude = 0u - magnitude;
  value = static_cast<int32_t>(magnitude);
  return true;
}

std::string LabelledLine(const std::string& label, const std::string& value) {
  return StringPrintf("%-*s %s", static_cast<int>(kLabelColumns), label.c_str(), value.c_str());
}

std::string RowNumberText(int row) {
  // "%2i " without printf's cost: the log parser asks for it on every row of every log.
  std::string text = std::to_string(row);
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text + ' ';
}

// A row with an empty name still gets its number and colon: "36 :".
std::string ParameterLabel(int row) { return RowNumberText(row) + kParameterNames[row] + ":"; }

std::string ParameterLine(int row, const std::optional<int32_t>& value) {
  const std::string label = ParameterLabel(row);
  if (!value) return LabelledLine(label, "?");
  switch (KindOfRow(row)) {
    case ParameterKind::Hex:
      return LabelledLine(label, StringPrintf("0x%02X", static_cast<unsigned>(*value)));
    case ParameterKind::TwoByte:
      // 0x0A14 shows as "10 20": the high byte is 10, the low byte 20. Bits above the lower 16 are
      // not shown.
      return LabelledLine(label, StringPrintf("%-2i %-2i", (*value >> 8) & 0xFF, *value & 0xFF));
    case ParameterKind::Decimal:
      break;
  }
  return LabelledLine(label, StringPrintf("%i", *value));
}

std::optional<int32_t> ConvertParameterReply(int row, const std::string& reply) {
  int32_t value = 0;
  if (!ScanInteger(reply, KindOfRow(row) == ParameterKind::TwoByte, value)) return std::nullopt;
  return value;
}
