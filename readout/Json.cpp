/*
 * Turns JSON text into a JsonValue tree and such a tree back into text. ParseJson runs a recursive
 * descent parser over the text: one position moves forward through it, and the first mismatch ends
 * the whole parse with false. WriteJson walks the tree the same way and uses JsonQuote for strings
 * and member names. Texts are handled as bytes, so a byte above 0x7E written as an escape below
 * 0x100 comes back as the same byte.
 */
#include "Json.h"

#include <cstdlib>

#include "TextFormat.h"

namespace {

class Parser {
 public:
  // Only a reference to the text is kept, so the text must outlive the parser.
  explicit Parser(const std::string& text) : m_text(text) {}

  // Anything but blanks after the first value makes the document invalid: "{} x" stops before the
  // x and gives false.
  bool Document(JsonValue& value) {
    if (!Value(value, 0)) return false;
    Blanks();
    return m_at == m_text.size();
  }

 private:
  // Deeper documents are no child's output.
  static constexpr int kMaxDepth = 32;

  void Blanks() {
    while (m_at < m_text.size() &&
           (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
      ++m_at;
  }
  // Skips blanks even when the character does not match, but consumes only a match, so a caller
  // can go on to test for another character.
  bool Take(char c) {
    Blanks();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  // Skips no blanks itself; Value has done that and has checked that the position is inside the
  // text.
  bool Word(const char* word) {
    const std::string w(word);
    if (m_text.compare(m_at, w.size(), w) != 0) return false;
    m_at += w.size();
    return true;
  }

  // The outermost value has depth 0 and each nesting adds one, so a value at depth 32 is still
  // read and one at depth 33 is refused. This bounds the recursion, and with it the stack used.
  bool Value(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    Blanks();
    if (m_at >= m_text.size()) return false;
    const char c = m_text[m_at];
    // Drops whatever the caller's value held; the Null type set here is also the result for "null"
    // below.
    value = JsonValue();
    if (c == '{') {
      ++m_at;
      value.type = JsonValue::Type::Object;
      // The empty object is taken here because the loop below demands a member first. For the same
      // reason a comma before the closing brace fails.
      if (Take('}')) return true;
      do {
        std::string name;
        JsonValue member;
        Blanks();
        if (!String(name) || !Take(':') || !Value(member, depth + 1)) return false;
        // A repeated name is stored again, not merged; lookup by name then finds the first one.
        value.members.emplace_back(std::move(name), std::move(member));
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++m_at;
      value.type = JsonValue::Type::Array;
      if (Take(']')) return true;
      do {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        value.items.push_back(std::move(item));
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      value.type = JsonValue::Type::String;
      return String(value.text);
    }
    if (Word("null")) return true;
    if (Word("true") || Word("false")) {
      value.type = JsonValue::Type::Bool;
      // Tells the two words apart by the letter before the final 'e': 'u' in "true", 's' in
      // "false".
      value.boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
      return true;
    }
    const size_t start = m_at;
    if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
    while (m_at < m_text.size() && std::string("0123456789.eE+-").find(m_text[m_at]) != std::string::npos) ++m_at;
    // No character of a number, or a minus sign alone, is no value.
    if (m_at == start || (m_at == start + 1 && c == '-')) return false;
    value.type = JsonValue::Type::Number;
    // The text is kept unconverted, so 1.50 is written back as 1.50 with no rounding.
    value.text = m_text.substr(start, m_at - start);
    return true;
  }

  // Appends to `out` without clearing it, so callers pass an empty string. On success the position
  // is just behind the closing quote.
  bool String(std::string& out) {
    if (m_at >= m_text.size() || m_text[m_at] != '"') return false;
    ++m_at;
    while (m_at < m_text.size()) {
      const char c = m_text[m_at++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_at >= m_text.size()) return false;
      const char e = m_text[m_at++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (m_at + 4 > m_text.size()) return false;
          const std::string hex = m_text.substr(m_at, 4);
          char* end = nullptr;
          const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
          // All four characters must have been converted: for "12g4" the conversion stops after
          // two, and the string is refused.
          if (end != hex.c_str() + 4) return false;
          m_at += 4;
          if (code < 0x100) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        // Quote, backslash and slash stand for themselves, as does any other character without a
        // case above.
        default:
          out += e;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  const std::string& m_text;
  size_t m_at = 0;
};

}  // namespace

JsonValue JsonValue::String(const std::string& s) {
  JsonValue v;
  v.type = Type::String;
  v.text = s;
  return v;
}

JsonValue JsonValue::Number(long long n) {
  JsonValue v;
  v.type = Type::Number;
  v.text = std::to_string(n);
  return v;
}

// Returning a shared null instead of failing lets lookups be chained through members that are
// absent. The reference to a found member holds only until the members change.
const JsonValue& JsonValue::operator[](const std::string& name) const {
  static const JsonValue kNull;
  for (const auto& m : members)
    if (m.first == name) return m.second;
  return kNull;
}

void JsonValue::Set(const std::string& name, JsonValue value, const std::string& after) {
  type = Type::Object;
  for (auto& m : members)
    if (m.first == name) {
      m.second = std::move(value);
      return;
    }
  auto at = members.end();
  // Runs to the end without a break, so with repeated names the new member goes behind the last
  // match.
  for (auto it = members.begin(); it != members.end(); ++it)
    if (it->first == after) at = it + 1;
  members.emplace(at, name, std::move(value));
}

// Conversion stops at the first character that is not part of an integer: "1.5" gives 1 and "2e3"
// gives 2.
long long JsonValue::AsInt(long long fallback) const {
  if (type != Type::Number) return fallback;
  return std::strtoll(text.c_str(), nullptr, 10);
}

bool ParseJson(const std::string& text, JsonValue& value) { return Parser(text).Document(value); }

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c >= 0x7F)
      out += StringPrintf("\\u%04x", c);
    else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string WriteJson(const JsonValue& value, int indent, bool inArray) {
  // Items go one level deeper than the closing bracket: at indent 1 they get four blanks, the
  // bracket two.
  const std::string inner(static_cast<size_t>(indent + 1) * 2, ' ');
  const std::string outer(static_cast<size_t>(indent) * 2, ' ');
  switch (value.type) {
    case JsonValue::Type::Null:
      return "null";
    case JsonValue::Type::Bool:
      return value.boolean ? "true" : "false";
    case JsonValue::Type::Number:
      return value.text;
    case JsonValue::Type::String:
      return JsonQuote(value.text);
    case JsonValue::Type::Array: {
      if (value.items.empty()) return "[]";
      // Arrays of plain values stay on one line.
      bool flat = true;
      for (const JsonValue& item : value.items)
        flat = flat && item.type != JsonValue::Type::Array && item.type != JsonValue::Type::Object;
      std::string out = "[";
      for (size_t i = 0; i < value.items.size(); ++i) {
        out += i ? "," : "";
        out += flat ? (i ? " " : "") : "\n" + inner;
        out += WriteJson(value.items[i], indent + 1, true);
      }
      return out + (flat ? "]" : "\n" + outer + "]");
    }
    case JsonValue::Type::Object: {
      if (value.members.empty()) return "{}";
      // An object of plain values inside an array (a parameter row, a version) stays on one
      // line, as a one-monitor read-out writes it.
      bool flat = inArray;
      for (const auto& m : value.members)
        flat = flat && m.second.type != JsonValue::Type::Array && m.second.type != JsonValue::Type::Object;
      if (flat) {
        std::string line = "{";
        for (size_t i = 0; i < value.members.size(); ++i)
          line += (i ? ", " : "") + JsonQuote(value.members[i].first) + ": " + WriteJson(value.members[i].second);
        return line + "}";
      }
      std::string out = "{";
      for (size_t i = 0; i < value.members.size(); ++i)
        out += (i ? ",\n" : "\n") + inner + JsonQuote(value.members[i].first) + ": " +
               WriteJson(value.members[i].second, indent + 1);
      return out + "\n" + outer + "}";
    }
  }
  return "null";
}
