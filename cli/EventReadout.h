#pragma once

#include "ConsoleReadout.h"

// The read-out as a set read-out's child process reports it: its events (ChildContract.h) on
// stderr as they happen. The lists are kept for --json, as ConsoleReadout keeps them.
class EventReadout : public ConsoleReadout {
 public:
  explicit EventReadout(std::FILE* eventOut);
  ~EventReadout() override;

  void OnStatus(const ReadoutStatus& status) override;
  void SetStatusText(const std::string& text) override;
  void RepaintList(ReadoutList list) override;
  void OnParameterRow(int row) override;
  void OnMonitorMode(MonitorMode mode) override;

 private:
  void Emit(const std::string& line);

  std::FILE* m_events;
  std::string m_pending;  // a row's and a step's events, written with the status text that follows
};
