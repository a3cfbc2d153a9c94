#include "LocalTime.h"

#include "TextFormat.h"

// strftime's %z gives a zone name on Windows, so the offset is worked out here.
std::string LocalTimeText(std::time_t t) {
  std::tm local{};
  std::tm utc{};
  LocalAndUtcTime(t, local, utc);
  int minutes = (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  if (local.tm_year != utc.tm_year)
    minutes += local.tm_year > utc.tm_year ? 24 * 60 : -24 * 60;
  else if (local.tm_yday != utc.tm_yday)
    minutes += local.tm_yday > utc.tm_yday ? 24 * 60 : -24 * 60;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  const int offset = minutes < 0 ? -minutes : minutes;
  return StringPrintf("%s %c%02d:%02d", text, minutes < 0 ? '-' : '+', offset / 60, offset % 60);
}
