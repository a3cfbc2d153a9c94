#pragma once

#include <string>

#if defined(__GNUC__)
#define VELTRASK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VELTRASK_PRINTF(f, a)
#endif

// printf-style formatting into a string.
std::string StringPrintf(const char* format, ...) VELTRASK_PRINTF(1, 2);
