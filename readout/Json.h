#pragma once

#include <string>
#include <utility>
#include <vector>

// A JSON value as the set read-out reads its children's --json documents and writes its own:
// object members keep their order, numbers keep their text.
struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  std::string text;  // a string's bytes, or a number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  static JsonValue String(const std::string& s);
  static JsonValue Number(long long n);

  // The member of that name, or null when there is none (or this is no object).
  const JsonValue& operator[](const std::string& name) const;
  // Sets a member, keeping its place when it is there already, otherwise after `after` (at the
  // end when `after` is not a member).
  void Set(const std::string& name, JsonValue value, const std::string& after = "");
  bool IsNull() const { return type == Type::Null; }
  long long AsInt(long long fallback = 0) const;
};

// Parses a whole document; false (and `value` unspecified) for anything else. \u escapes below
// 0x100 give that byte, as ReadoutJson writes the monitor's 8-bit texts.
bool ParseJson(const std::string& text, JsonValue& value);

// The value as text, two blanks of indent a level, `indent` levels in; `inArray` for an item of
// an array.
std::string WriteJson(const JsonValue& value, int indent = 0, bool inArray = false);

// A string as a JSON literal, bytes outside printable ASCII as \u00XX.
std::string JsonQuote(const std::string& text);
