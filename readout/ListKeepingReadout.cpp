/*
 * Looks up one kept line, testing the sign before the cast to size_t.
 */
#include "ListKeepingReadout.h"

std::string ListKeepingReadout::ListLine(ReadoutList list, int index) {
  const std::vector<std::string>& lines = ListLines(list);
  return index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[static_cast<size_t>(index)] : std::string();
}
