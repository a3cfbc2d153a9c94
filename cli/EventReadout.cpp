#include "EventReadout.h"

#include "ChildContract.h"

EventReadout::EventReadout(std::FILE* eventOut) : ConsoleReadout(eventOut, true, false), m_events(eventOut) {}

void EventReadout::Emit(const std::string& line) {
  std::fprintf(m_events, "%s\n", line.c_str());
  std::fflush(m_events);
}

void EventReadout::OnStatus(const ReadoutStatus& status) { Emit(StepEventLine(status)); }

void EventReadout::SetStatusText(const std::string& text) {
  ConsoleReadout::SetStatusText(text);
  Emit(StatusEventLine(text));
}

void EventReadout::RepaintList(ReadoutList list) {
  ConsoleReadout::RepaintList(list);
  // The Type line is filled whenever the identity was read.
  if (list != ReadoutList::Info) return;
  if (!m_strInfo[0].empty()) Emit(PositionEventLine(m_positionCode));
  // The info list is shown once, after the identity read: the log's name is settled from here.
  Emit(LogNameEventLine(LogFileName(m_nModelCode, m_nSerialNumber)));
}

void EventReadout::OnParameterRow(int row) {
  ConsoleReadout::OnParameterRow(row);
  Emit(RowEventLine(row));
}

void EventReadout::OnMonitorMode(MonitorMode mode) { Emit(ModeEventLine(mode)); }
