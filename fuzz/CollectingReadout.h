#pragma once

#include <string>
#include <vector>

#include "ListKeepingReadout.h"

// A read-out whose display keeps every status text and the lines of both lists.
class CollectingReadout : public ListKeepingReadout {
 public:
  std::vector<std::string> statuses;
  std::vector<std::string>& info = ListLines(ReadoutList::Info);
  std::vector<std::string>& parameters = ListLines(ReadoutList::Parameters);

  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
};
