#include "Readout.h"

#include <cstdio>

#include "Clock.h"
#include "ConfigurationLog.h"
#include "Names.h"
#include "ParameterFormat.h"
#include "PortAddress.h"
#include "PortLock.h"
#include "PortNames.h"
#include "TextFormat.h"

bool IsForbiddenInFileName(char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return static_cast<unsigned char>(c) < 0x20;
  }
}

std::string SafeFileName(std::string name) {
  for (char& c : name)
    if (IsForbiddenInFileName(c)) c = '_';
  return name;
}

void Readout::RunReadout() {
  std::string errorText;
  m_outcome = ReadoutOutcome::Done;
  m_portInUse = false;
  m_portHolder.clear();

  SetStatusText(StringPrintf("Please wait.\nOpening Com port %i", m_nComPort));
  if (m_nComPort < 1 || m_nComPort > kMaxComPort) {
    SetStatusText(StringPrintf("Error opening Com port %i", m_nComPort));
    m_outcome = ReadoutOutcome::BadPortNumber;
    return;
  }
  std::snprintf(g_portName, sizeof g_portName, "%s", ComPortName(m_nComPort).c_str());

  SetStatusText("Please wait.\nSetting monitor in Boot mode");
  OnMonitorMode(MonitorMode::Boot);
  // Held to the end: the port is released between exchange groups, and another read-out must
  // not get in between. A port held elsewhere ends as a port that does not open, sending nothing.
  PortLock lock;
  m_portInUse = !lock.Take(ResolvePortAddress(g_portName), m_portHolder);
  if (m_portInUse) {
    SetStatusText(OpenFailureText(g_portName));
    m_outcome = ReadoutOutcome::BootSwitchFailed;
    return;
  }
  if (!SetMonitorMode(errorText, MonitorMode::Boot)) {
    SetStatusText(errorText);
    m_outcome = ReadoutOutcome::BootSwitchFailed;
    return;
  }
  GetClock().SleepMs(2000);

  if (!ReadMonitorInfo()) SetStatusText("Error communicating with monitor.\nCouldn't set monitor in Boot mode");
  ShowMonitorInfo();

  SetStatusText("Please wait.\nSetting monitor in Test mode");
  OnMonitorMode(MonitorMode::Test);
  if (!SetMonitorMode(errorText, MonitorMode::Test)) {
    SetStatusText(errorText);
    m_outcome = ReadoutOutcome::TestSwitchFailed;
    return;
  }
  GetClock().SleepMs(2000);

  if (!ReadMonitorParameters()) {
    SetStatusText("Error communicating with monitor.\nCouldn't set monitor in Test mode");
    m_outcome = ReadoutOutcome::ParametersFailed;
    return;
  }

  SetStatusText("Please wait.\nSetting monitor in Application mode");
  if (!SetMonitorMode(errorText, MonitorMode::Application)) {
    SetStatusText(errorText);
    m_outcome = ReadoutOutcome::ApplicationSwitchFailed;
    return;
  }
  GetClock().SleepMs(1000);
  OnMonitorMode(MonitorMode::Application);

  SetStatusText("Please wait.\nStoring Configuration in log file");
  std::snprintf(m_szLogFileName, sizeof m_szLogFileName, "%s %i.txt", ModelText(m_nModelCode).c_str(), m_nSerialNumber);
  for (char* c = m_szLogFileName; *c != '\0'; ++c)
    if (IsForbiddenInFileName(*c)) *c = '_';

  BeforeLogStored();
  if (!WriteConfigurationLog(*this)) {
    SetStatusText(StringPrintf("Error saving log %s\n", m_szLogFileName));
    m_outcome = ReadoutOutcome::LogNotSaved;
    return;
  }
  GetClock().SleepMs(1000);
  SetStatusText(StringPrintf("Done.\nLog file %s stored", m_szLogFileName));
}

bool Readout::ReadMonitorInfo() {
  SetStatusText("Please wait.\nReading monitor Version information");
  m_nSerialNumber = 0;
  m_nModelCode = 0;
  for (std::string& line : m_strInfo) line.clear();
  m_positionCode = 0;
  for (VersionEntry& v : m_versions) v = VersionEntry{0xFF, 0, 0};

  if (!ReadMonitorIdentity(m_positionCode, m_versions, m_nSerialNumber, m_nModelCode)) return false;

  m_strInfo[0] = StringPrintf("%-20s %s", "Type:", ModelText(m_nModelCode).c_str());
  m_strInfo[1] = StringPrintf("%-20s %s", "Name:", PositionText(m_positionCode).c_str());
  m_strInfo[2] = StringPrintf("%-20s %i", "Serial No.:", m_nSerialNumber);

  for (const VersionEntry& v : m_versions) {
    int line;
    const char* label;
    if (v.kind == 0) {
      line = 3, label = "FPGA Ver.:";
    } else if (v.kind == 1) {
      line = 4, label = "BOOT Ver.:";
    } else if (v.kind == 2) {
      line = 6, label = "TEST Ver.:";
    } else if (v.kind <= 125) {
      line = 5, label = "APPL Ver.:";
    } else {
      continue;
    }
    m_strInfo[line] = StringPrintf("%-20s %d.%d", label, v.major, v.minor);
  }
  return true;
}

void Readout::ShowMonitorInfo() {
  ResetList(ReadoutList::Info);
  for (const std::string& line : m_strInfo) AddListLine(ReadoutList::Info, line);
  RepaintList(ReadoutList::Info);
}

bool Readout::ReadMonitorParameters() {
  ResetList(ReadoutList::Parameters);
  m_parameterValues.fill(std::nullopt);
  m_parametersRead = false;

  SerialPort port;
  port.Open(g_portName);
  if (!port.ErrorText().empty()) {
    SetStatusText(StringPrintf("Error opening Com port %i - error:%s", m_nComPort, port.ErrorText().c_str()));
    return false;
  }
  MonitorProtocol protocol;
  if (!protocol.ProbeTextMode(port)) return false;

  for (int row = 0; row < kParameterCount; ++row) {
    OnParameterRow(row);
    SetStatusText(StringPrintf("Please wait.\nReading %s parameter: %s", ParameterSection(row), kParameterNames[row]));
    // A failed exchange leaves an empty reply, which converts to nothing; the row still shows.
    protocol.SendTextCommand(StringPrintf("FE%i", row).c_str(), port);
    m_parameterValues[row] = ConvertParameterReply(row, protocol.ReplyText());
    for (const std::string& line : LogSectionLines(row)) AddListLine(ReadoutList::Parameters, line);
    AddListLine(ReadoutList::Parameters, ParameterLine(row, m_parameterValues[row]));
    RepaintList(ReadoutList::Parameters);
  }
  m_parametersRead = true;
  return true;
}
