#pragma once

#include <string>
#include <vector>

#include "Readout.h"

// A read-out that keeps both lists in memory, for front ends that show or collect them after the
// press; they add the status text and whatever else they show.
class ListKeepingReadout : public Readout {
 public:
  void ResetList(ReadoutList list) override { ListLines(list).clear(); }
  void AddListLine(ReadoutList list, const std::string& line) override { ListLines(list).push_back(line); }
  void RepaintList(ReadoutList) override {}
  int ListLineCount(ReadoutList list) override { return static_cast<int>(ListLines(list).size()); }
  // A line outside the list is empty, as the dialog's list box answers.
  std::string ListLine(ReadoutList list, int index) override;

  std::vector<std::string>& ListLines(ReadoutList list) { return list == ReadoutList::Info ? m_info : m_parameters; }
  const std::vector<std::string>& ListLines(ReadoutList list) const {
    return list == ReadoutList::Info ? m_info : m_parameters;
  }

 private:
  std::vector<std::string> m_info;
  std::vector<std::string> m_parameters;
};
