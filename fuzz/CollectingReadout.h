#pragma once

#include <string>
#include <vector>

#include "Readout.h"

// A read-out whose display keeps every status text and the lines of both lists.
class CollectingReadout : public Readout {
 public:
  std::vector<std::string> statuses;
  std::vector<std::string> info;
  std::vector<std::string> parameters;

  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void ResetList(ReadoutList list) override { Lines(list).clear(); }
  void AddListLine(ReadoutList list, const std::string& line) override { Lines(list).push_back(line); }
  void RepaintList(ReadoutList) override {}
  int ListLineCount(ReadoutList list) override { return static_cast<int>(Lines(list).size()); }
  std::string ListLine(ReadoutList list, int index) override {
    const std::vector<std::string>& lines = Lines(list);
    return index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[static_cast<size_t>(index)] : std::string();
  }

 private:
  std::vector<std::string>& Lines(ReadoutList list) { return list == ReadoutList::Info ? info : parameters; }
};
