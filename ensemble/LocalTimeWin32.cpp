/*
 * Fills both structures with the Windows calls, which take the destination first.
 */
#include "LocalTime.h"

void LocalAndUtcTime(std::time_t t, std::tm& local, std::tm& utc) {
  localtime_s(&local, &t);
  gmtime_s(&utc, &t);
}
