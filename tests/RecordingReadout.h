#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"
#include "Readout.h"

// A read-out whose display records what it was shown, with the clock time of each status.
class RecordingReadout : public Readout {
 public:
  struct Status {
    uint64_t timeMs;
    std::string text;
  };

  std::vector<Status> statuses;
  std::vector<std::string> info;
  std::vector<std::string> parameters;
  int parameterRepaints = 0;

  std::vector<std::string> StatusTexts() const {
    std::vector<std::string> texts;
    for (const Status& s : statuses) texts.push_back(s.text);
    return texts;
  }

  void SetStatusText(const std::string& text) override { statuses.push_back({GetClock().NowMs(), text}); }
  void ResetList(ReadoutList list) override { Lines(list).clear(); }
  void AddListLine(ReadoutList list, const std::string& line) override { Lines(list).push_back(line); }
  void RepaintList(ReadoutList list) override {
    if (list == ReadoutList::Parameters) ++parameterRepaints;
  }
  int ListLineCount(ReadoutList list) override { return static_cast<int>(Lines(list).size()); }
  std::string ListLine(ReadoutList list, int index) override { return Lines(list).at(static_cast<size_t>(index)); }

 private:
  std::vector<std::string>& Lines(ReadoutList list) { return list == ReadoutList::Info ? info : parameters; }
};
