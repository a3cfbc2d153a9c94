/*
 * Fills both structures with the reentrant POSIX calls, which take the time first.
 */
#include "LocalTime.h"

void LocalAndUtcTime(std::time_t t, std::tm& local, std::tm& utc) {
  localtime_r(&t, &local);
  gmtime_r(&t, &utc);
}
