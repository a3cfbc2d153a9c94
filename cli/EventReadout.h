#pragma once

#include "ConsoleReadout.h"

// The read-out as a set read-out's child process reports it: its events (ReadoutEvents.h) on
// stderr as they happen. The lists are kept for --json, as ConsoleReadout keeps them.
class EventReadout : public ConsoleReadout {
 public:
  explicit EventReadout(std::FILE* eventOut);
  ~EventReadout() override;

  void SetStatusText(const std::string& text) override;
  void RepaintList(ReadoutList list) override;
  void OnParameterRow(int row) override;
  void OnMonitorMode(MonitorMode mode) override;

 private:
  void Emit(const std::string& line);

  std::FILE* m_events;
  std::string m_pendingRow;  // a row's event, written with the status text that follows it
};
