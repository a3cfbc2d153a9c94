#include "EventReadout.h"

#include "Names.h"

EventReadout::EventReadout(std::FILE* eventOut) : ConsoleReadout(eventOut, true, false), m_events(eventOut) {}

void EventReadout::SetStatusText(const std::string& text) {
  ConsoleReadout::SetStatusText(text);
  std::string line = "@status ";
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\\')
      line += "\\\\";
    else
      line += c;
  }
  std::fprintf(m_events, "%s\n", line.c_str());
  std::fflush(m_events);
}

void EventReadout::RepaintList(ReadoutList list) {
  ConsoleReadout::RepaintList(list);
  // The Type line is filled whenever the identity was read.
  if (list != ReadoutList::Info || m_strInfo[0].empty()) return;
  if (m_positionCode >= 0 && m_positionCode < kPositionNameCount)
    std::fprintf(m_events, "@position %s\n", kPositionNames[m_positionCode]);
  else
    std::fprintf(m_events, "@position %d\n", m_positionCode);
  std::fflush(m_events);
}

void EventReadout::OnParameterRow(int row) {
  ConsoleReadout::OnParameterRow(row);
  std::fprintf(m_events, "@row %d\n", row);
  std::fflush(m_events);
}

std::string UnescapeEventText(const std::string& payload) {
  std::string text;
  for (size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '\\' && i + 1 < payload.size()) {
      ++i;
      text += payload[i] == 'n' ? '\n' : payload[i];
    } else {
      text += payload[i];
    }
  }
  return text;
}
