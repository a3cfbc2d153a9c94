// fuzz_parameter_format: the "%i" and "%x" conversions of a reply text against the C library,
// and the list line of every parameter row for the values they give, a raw 32-bit value and
// no value.
//
// The reference reads the digits with strtoull, in pieces when they exceed 64 bits, and takes
// the result modulo 2^32 as ScanInteger documents; where the number fits comfortably in 64 bits
// sscanf itself must agree. One documented difference is left out of the sscanf comparison:
// "0x" without a hex digit behind it is no number for ScanInteger, while glibc reads it as 0.

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "Names.h"
#include "ParameterFormat.h"

namespace {

struct Reference {
  std::optional<uint32_t> value;  // nullopt: no number of that form
  bool compareWithScanf = false;
};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

Reference ReferenceScan(const std::string& text, bool hexOnly) {
  Reference ref;
  const char* p = text.c_str();  // a NUL ends the number as any other non-digit does
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // strtoull would take more blanks or a second sign here; the conversion does not.
  if (std::isspace(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-') {
    ref.compareWithScanf = true;
    return ref;
  }
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (hexPrefix && !IsHexDigit(p[2])) return ref;  // "0x" alone: no number, unlike glibc

  const int base = hexOnly || hexPrefix ? 16 : p[0] == '0' ? 8 : 10;
  char* end = nullptr;
  errno = 0;
  const unsigned long long whole = std::strtoull(p, &end, hexOnly ? 16 : 0);
  const bool overflow = errno == ERANGE;
  if (end == p) {
    ref.compareWithScanf = true;
    return ref;
  }

  // The digits modulo 2^64, fifteen at a time.
  const char* digits = hexPrefix ? p + 2 : p;
  uint64_t v = 0;
  for (const char* at = digits; at < end;) {
    const size_t n = static_cast<size_t>(end - at) < 15 ? static_cast<size_t>(end - at) : 15;
    const std::string piece(at, n);
    uint64_t scale = 1;
    for (size_t i = 0; i < n; ++i) scale *= static_cast<uint64_t>(base);
    v = v * scale + std::strtoull(piece.c_str(), nullptr, base);
    at += n;
  }
  FUZZ_CHECK(overflow || v == whole, "pieces %llu, whole %llu", static_cast<unsigned long long>(v), whole);
  if (negative) v = 0 - v;
  ref.value = static_cast<uint32_t>(v);
  ref.compareWithScanf = !overflow && whole < (uint64_t{1} << 62);
  return ref;
}

void CheckScan(const std::string& text, bool hexOnly) {
  int32_t value = 0x5A5A5A5A;
  const bool scanned = ScanInteger(text, hexOnly, value);
  const Reference ref = ReferenceScan(text, hexOnly);
  const char* conversion = hexOnly ? "%x" : "%i";
  FUZZ_CHECK(scanned == ref.value.has_value(), "%s: scanned %d, reference %d", conversion, scanned,
             ref.value.has_value());
  if (!scanned) FUZZ_CHECK(value == 0x5A5A5A5A, "%s: value written without a number", conversion);
  if (scanned)
    FUZZ_CHECK(static_cast<uint32_t>(value) == *ref.value, "%s: %d, reference %u", conversion, value, *ref.value);

  if (ref.compareWithScanf) {
    int i = 0;
    unsigned int x = 0;
    const int matched = hexOnly ? std::sscanf(text.c_str(), "%x", &x) : std::sscanf(text.c_str(), "%i", &i);
    const uint32_t c = hexOnly ? x : static_cast<uint32_t>(i);
    FUZZ_CHECK((matched == 1) == scanned, "%s: sscanf matched %d, ScanInteger %d", conversion, matched, scanned);
    if (scanned) FUZZ_CHECK(c == static_cast<uint32_t>(value), "%s: sscanf %u, ScanInteger %d", conversion, c, value);
  }
}

bool IsHexRow(int row) { return row == 8 || row == 9 || row == 14 || row == 15 || row == 16 || row == 35; }
bool IsTwoByteRow(int row) { return row >= 39; }

std::string LeftInTwo(unsigned n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? s + " " : s;
}

std::string UpperHex(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s.size() < 2 ? "0" + s : s;
}

void CheckLine(int row, const std::optional<int32_t>& value) {
  const std::string label = ParameterLabel(row);
  const std::string name = kParameterNames[row];
  FUZZ_CHECK(label == (row < 10 ? " " : "") + std::to_string(row) + " " + name + ":", "row %d label \"%s\"", row,
             label.c_str());
  FUZZ_CHECK(label.size() <= 20, "row %d label \"%s\"", row, label.c_str());

  std::string expected;
  if (!value) {
    expected = "?";
  } else if (IsHexRow(row)) {
    expected = "0x" + UpperHex(static_cast<uint32_t>(*value));
  } else if (IsTwoByteRow(row)) {
    const uint32_t v = static_cast<uint32_t>(*value);
    expected = LeftInTwo((v >> 8) & 0xFF) + " " + LeftInTwo(v & 0xFF);
  } else {
    expected = std::to_string(*value);
  }
  const std::string line = ParameterLine(row, value);
  FUZZ_CHECK(line == label + std::string(20 - label.size(), ' ') + " " + expected, "row %d: \"%s\"", row, line.c_str());
  FUZZ_CHECK(line.size() <= 32, "row %d: %zu characters", row, line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A reply text has at most 39 characters; longer inputs would only cost time.
  constexpr size_t kMaxText = 64;
  if (size > kMaxText) size = kMaxText;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckScan(text, false);
  CheckScan(text, true);

  std::optional<int32_t> raw;
  if (size >= 4)
    raw = static_cast<int32_t>(uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                               uint32_t{data[3]} << 24);
  for (int row = 0; row < kParameterCount; ++row) {
    const ParameterKind kind = KindOfRow(row);
    FUZZ_CHECK((kind == ParameterKind::Hex) == IsHexRow(row) && (kind == ParameterKind::TwoByte) == IsTwoByteRow(row),
               "row %d kind", row);
    const std::optional<int32_t> converted = ConvertParameterReply(row, text);
    int32_t scanned = 0;
    const bool ok = ScanInteger(text, IsTwoByteRow(row), scanned);
    FUZZ_CHECK(converted.has_value() == ok && (!ok || *converted == scanned), "row %d conversion", row);
    CheckLine(row, converted);
    CheckLine(row, raw);
  }
  static const bool noValueChecked = [] {
    for (int row = 0; row < kParameterCount; ++row) CheckLine(row, std::nullopt);
    return true;
  }();
  (void)noValueChecked;
  return 0;
}
