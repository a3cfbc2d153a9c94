#pragma once

#include "ConsoleReadout.h"

// The read-out as a set read-out's child process reports it: on stderr, one event a line, in
// the order they happen, for the parent's live lines and status texts:
//   @status TEXT     each status text, "\n" and "\\" escaped so that it stays on one line
//   @position NAME   once the identity is read (the code when no name stands for it)
//   @row N           parameter row N (0 to 48) begins; the status text that follows is its own
// The lists are kept for --json, as ConsoleReadout keeps them.
class EventReadout : public ConsoleReadout {
 public:
  explicit EventReadout(std::FILE* eventOut);

  void SetStatusText(const std::string& text) override;
  void RepaintList(ReadoutList list) override;
  void OnParameterRow(int row) override;

 private:
  std::FILE* m_events;
};

// The status text of an "@status" event's payload.
std::string UnescapeEventText(const std::string& payload);
