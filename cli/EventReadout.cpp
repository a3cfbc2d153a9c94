#include "EventReadout.h"

#include "ChildContract.h"

EventReadout::EventReadout(std::FILE* eventOut) : ConsoleReadout(eventOut, true, false), m_events(eventOut) {}

EventReadout::~EventReadout() {
  if (!m_pending.empty()) std::fputs(m_pending.c_str(), m_events);
}

void EventReadout::Emit(const std::string& line) {
  // One write for the row, the step and the status text: the set's reader wakes once per exchange.
  std::fprintf(m_events, "%s%s\n", m_pending.c_str(), line.c_str());
  std::fflush(m_events);
  m_pending.clear();
}

// Its status text follows at once (Readout::ShowStatus): both go out in one write.
void EventReadout::OnStatus(const ReadoutStatus& status) { m_pending += StepEventLine(status) + "\n"; }

void EventReadout::SetStatusText(const std::string& text) {
  ConsoleReadout::SetStatusText(text);
  Emit(StatusEventLine(text));
}

void EventReadout::RepaintList(ReadoutList list) {
  ConsoleReadout::RepaintList(list);
  if (list != ReadoutList::Info) return;
  const ReadoutIdentity& identity = values.identity;
  if (identity.read) Emit(PositionEventLine(identity.positionCode));
  // The info list is shown once, after the identity read: the log's name is settled from here.
  Emit(LogNameEventLine(LogFileName(identity.modelCode, identity.serialNumber)));
}

void EventReadout::OnParameterRow(int row) {
  ConsoleReadout::OnParameterRow(row);
  // Its status text follows at once (Readout::ReadParameters), before anything is sent.
  m_pending += RowEventLine(row) + "\n";
}

void EventReadout::OnMonitorMode(MonitorMode mode) { Emit(ModeEventLine(mode)); }
