/*
 * Escapes text in one pass over its bytes. Markup characters become references, control bytes
 * other than tab and newline become U+FFFD, other ASCII is copied, and a byte from 0x80 up is
 * handed to Utf8Length. A well-formed sequence is copied whole; otherwise that single byte is read
 * as Latin-1 and the scan resumes at the next one.
 */
#include "HtmlText.h"

#include "TextFormat.h"

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes), or 0.
size_t Utf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  size_t length = 0;
  if (c >= 0xC2 && c <= 0xDF)
    length = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    length = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    length = 4;
  // The end is checked before a continuation byte is read, so a sequence cut off by the end of the
  // text gives 0.
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
  if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;
  if (c == 0xED && byte(i + 1) >= 0xA0) return 0;
  if (c == 0xF0 && byte(i + 1) < 0x90) return 0;
  if (c == 0xF4 && byte(i + 1) >= 0x90) return 0;
  return length;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&#39;";
        continue;
      default:
        break;
    }
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
      out += "&#xFFFD;";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t length = Utf8Length(text, i)) {
      out.append(text, i, length);
      // The loop's own step adds the last byte: for C3 A9, length 2, i moves 1 here and 1 there.
      i += length - 1;
    } else {
      // C1 controls are not text either.
      out += c < 0xA0 ? std::string("&#xFFFD;") : StringPrintf("&#x%02X;", c);
    }
  }
  return out;
}
