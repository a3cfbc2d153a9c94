#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define VELTRASK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VELTRASK_PRINTF(f, a)
#endif

// printf-style formatting into a string.
std::string StringPrintf(const char* format, ...) VELTRASK_PRINTF(1, 2);

// Blanks (spaces and tabs) are those a list line or a copied log may carry at either end.
bool IsBlank(char c);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);

// A status text on one line, for a line per monitor or per status: its final line ends dropped,
// the others made blanks ("Done.\nLog file X stored" -> "Done. Log file X stored").
std::string OneLine(std::string text);

// `text` with its first letter in upper case, for a text that begins a sentence of its own
// ("28 of 49 ..." stays, "incomplete (28 rows)" -> "Incomplete (28 rows)"). ASCII only.
std::string UpperFirst(std::string text);

// Reads a decimal whole number that is all of `text` ("-3", "100"): digits with an optional
// leading minus, no blanks or plus sign, within 32 bits. False otherwise, `value` unchanged.
bool ParseWholeNumber(std::string_view text, int32_t& value);
