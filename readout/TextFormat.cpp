/*
 * Small text helpers that return new strings and leave the caller's text as it is, and a strict
 * number parser.
 */
#include "TextFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring the length uses up an argument list, so it works on a copy and `args` stays fresh
  // for the second pass.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    // One more than the length for the terminating zero, which is then left out of `text`. An
    // empty or failed format gives "".
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(size));
  }
  va_end(args);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimLeft(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  return text.substr(begin);
}

std::string TrimRight(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string OneLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

std::string UpperFirst(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

bool ParseWholeNumber(std::string_view text, int32_t& value) {
  int32_t n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  // "12a" stops before the end and "" holds no digits, so both fail before `value` is touched.
  if (error != std::errc() || at != end) return false;
  value = n;
  return true;
}
