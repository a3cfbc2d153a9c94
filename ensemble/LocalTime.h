#pragma once

#include <ctime>
#include <string>

// "2026-12-15 10:20:31 +01:00": local time with its offset from UTC, the same on every platform.
std::string LocalTimeText(std::time_t t);

// The platform's thread-safe conversions (LocalTimePosix.cpp, LocalTimeWin32.cpp).
void LocalAndUtcTime(std::time_t t, std::tm& local, std::tm& utc);
