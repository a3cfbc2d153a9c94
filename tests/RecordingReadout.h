#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "ListKeepingReadout.h"

// A read-out whose display records what it was shown, with the clock time of each status.
class RecordingReadout : public ListKeepingReadout {
 public:
  struct Status {
    uint64_t timeMs;
    std::string text;
  };

  // The read-out state by the names the dialog gives it, as the dialog's tests stand for it.
  int32_t& m_nComPort = comPort;
  int32_t& m_nSerialNumber = values.identity.serialNumber;
  int32_t& m_nModelCode = values.identity.modelCode;
  std::string (&m_strInfo)[kInfoLineCount] = infoLines;
  char (&m_szLogFileName)[sizeof logFileName] = logFileName;
  std::string& m_logFolder = logFolder;
  bool& m_keepLogHistory = keepLogHistory;

  std::vector<Status> statuses;
  std::vector<std::string>& info = ListLines(ReadoutList::Info);
  std::vector<std::string>& parameters = ListLines(ReadoutList::Parameters);
  int parameterRepaints = 0;
  // Each parameter row announced, with the number of statuses shown before it.
  std::vector<std::pair<int, size_t>> parameterRows;

  std::vector<std::string> StatusTexts() const {
    std::vector<std::string> texts;
    for (const Status& s : statuses) texts.push_back(s.text);
    return texts;
  }

  void SetStatusText(const std::string& text) override { statuses.push_back({GetClock().NowMs(), text}); }
  void OnParameterRow(int row) override { parameterRows.emplace_back(row, statuses.size()); }
  void RepaintList(ReadoutList list) override {
    if (list == ReadoutList::Parameters) ++parameterRepaints;
  }
};
