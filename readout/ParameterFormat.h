#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// How a parameter row's value is read from its reply and shown.
enum class ParameterKind {
  Decimal,  // read with "%i", shown in decimal
  Hex,      // read with "%i", shown as 0x%02X
  TwoByte,  // read with "%x", shown as high and low byte in decimal
};

ParameterKind KindOfRow(int row);

// The scanf conversions "%i" (hexOnly false) and "%x" (hexOnly true) from the text's first
// character: leading white space, an optional sign, then the number; the rest is ignored.
// Digits beyond 32 bits wrap, so every platform gives the same value. False when the text
// holds no number of that form; `value` is then untouched.
bool ScanInteger(const std::string& text, bool hexOnly, int32_t& value);

// A list line: the label filled to kLabelColumns columns, a blank and the value
// ("Type:                Orv L50").
constexpr size_t kLabelColumns = 20;
std::string LabelledLine(const std::string& label, const std::string& value);

// The row's number right-aligned in two columns and a blank: " 0 ", "48 ".
std::string RowNumberText(int row);

// RowNumberText, the row's name and a colon: " 0 Volume:".
std::string ParameterLabel(int row);

// The row's value in the row's kind, as its list line shows it ("100", "0x1F", "10 20", "3  5 ");
// "?" in place of a value the reply did not give.
std::string ParameterValueText(int row, const std::optional<int32_t>& value);

// The row's list line: its label filled to 20 columns, a blank and ParameterValueText.
std::string ParameterLine(int row, const std::optional<int32_t>& value);

// Converts a reply with the row's conversion.
std::optional<int32_t> ConvertParameterReply(int row, const std::string& reply);
