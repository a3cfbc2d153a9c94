/*
 * Runs a whole read-out of one monitor and names the log file it ends in. RunReadout claims the
 * port, switches the monitor to Boot mode for its identity, to Test mode for its parameters and
 * back to Application mode, then stores the log. The results gather in `values`, which supplies
 * the log's name, while each step reports through ShowStatus and the overridable hooks. A step
 * that ends the run early sets the outcome first.
 */
#include "Readout.h"

#include <cstdio>

#include "Clock.h"
#include "ConfigurationLog.h"
#include "FileReplacement.h"
#include "Names.h"
#include "ParameterFormat.h"
#include "PortAddress.h"
#include "PortLock.h"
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
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would
      // count as control characters.
      return static_cast<unsigned char>(c) < 0x20;
  }
}

std::string SafeFileName(std::string name) {
  for (char& c : name)
    if (IsForbiddenInFileName(c)) c = '_';
  return name;
}

// The model text can hold forbidden characters: "Reserved:14" becomes "Reserved_14" in the name.
std::string LogFileName(int32_t modelCode, int32_t serialNumber) {
  return SafeFileName(StringPrintf("%s %i%s", ModelText(modelCode).c_str(), serialNumber, kLogFileEnding));
}

// An empty folder becomes "." because LogFilePath puts a slash behind it; the path would otherwise
// start at the root.
std::string LogFolderPath(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

std::string LogFilePath(const std::string& folder, const std::string& name) {
  return LogFolderPath(folder) + "/" + name;
}

std::string ParameterStepText(int row) {
  return StringPrintf("%s parameter: %s", ParameterSection(row), kParameterNames[row]);
}

std::string LogStoredText(const std::string& logFileName) { return "Done.\nLog file " + logFileName + " stored"; }

std::string LogNotSavedText(const std::string& logFileName) { return "Error saving log " + logFileName + "\n"; }

ReadoutStatus ProgressStatus(const std::string& step) { return {StatusKind::Progress, step, "Please wait.\n" + step}; }

ReadoutStatus ErrorStatus(const std::string& text) { return {StatusKind::Error, "", text}; }

ReadoutStatus LogStoredStatus(const std::string& logFileName) {
  return {StatusKind::Done, "", LogStoredText(logFileName)};
}

ReadoutStatus LogNotSavedStatus(const std::string& logFileName) { return ErrorStatus(LogNotSavedText(logFileName)); }

// Without an explicit address the result depends on g_portName, so RunReadout has to fill that
// name before the first call.
PortAddress Readout::AddressToOpen() const { return portAddress ? *portAddress : PortAddress::OfName(g_portName); }

// The status is stored before the hooks run, so they already find the new one in lastStatus.
void Readout::ShowStatus(const ReadoutStatus& status) {
  lastStatus = status;
  OnStatus(status);
  SetStatusText(status.text);
}

// The outcome starts as Done and is changed only by a step that ends the run. The port fields are
// cleared so that nothing of an earlier run remains.
void Readout::RunReadout() {
  m_outcome = ReadoutOutcome::Done;
  portInUse = false;
  portHolder.clear();
  portLockFailure.clear();

  ShowStatus(ProgressStatus(StringPrintf("Opening Com port %i", comPort)));
  if (comPort < 1 || comPort > kMaxComPort) {
    ShowStatus(ErrorStatus(StringPrintf("Error opening Com port %i", comPort)));
    m_outcome = ReadoutOutcome::BadPortNumber;
    return;
  }
  // Must follow the range check and precede the lock, whose address may be made from this name.
  std::snprintf(g_portName, sizeof g_portName, "%s", ComPortName(comPort).c_str());

  // Held to the end: the port is released between exchange groups, and another read-out must
  // not get in between. A port held elsewhere, or one whose claim cannot be made, ends as a port
  // that does not open, sending nothing.
  PortLock lock;
  std::string why;
  switch (lock.Take(AddressToOpen(), why)) {
    case PortLock::Result::Taken:
      break;
    case PortLock::Result::InUse:
      portInUse = true;
      portHolder = why;
      break;
    case PortLock::Result::Refused:
      portLockFailure = why;
      break;
  }
  // Also entered when the port could not be claimed: the switch then fails with the text of a port
  // that does not open, and the run ends here.
  if (!SwitchMonitorMode(MonitorMode::Boot, ReadoutOutcome::BootSwitchFailed, 2000)) return;

  // A failed identity read does not end the run: the error is shown, the info lines stay empty and
  // the parameters are still read.
  if (!ReadMonitorInfo())
    ShowStatus(ErrorStatus("Error communicating with monitor.\nCouldn't set monitor in Boot mode"));
  ShowMonitorInfo();

  if (!SwitchMonitorMode(MonitorMode::Test, ReadoutOutcome::TestSwitchFailed, 2000)) return;

  if (!ReadMonitorParameters()) {
    ShowStatus(ErrorStatus("Error communicating with monitor.\nCouldn't set monitor in Test mode"));
    m_outcome = ReadoutOutcome::ParametersFailed;
    return;
  }

  if (!SwitchMonitorMode(MonitorMode::Application, ReadoutOutcome::ApplicationSwitchFailed, 1000)) return;

  ShowStatus(ProgressStatus("Storing Configuration in log file"));
  const ReadoutIdentity& identity = values.identity;
  // Set before BeforeLogStored and the log writer, so that both find the name of this run.
  std::snprintf(logFileName, sizeof logFileName, "%s", LogFileName(identity.modelCode, identity.serialNumber).c_str());

  BeforeLogStored();
  if (!WriteConfigurationLog(*this)) {
    ShowStatus(LogNotSavedStatus(logFileName));
    m_outcome = ReadoutOutcome::LogNotSaved;
    return;
  }
  GetClock().SleepMs(1000);
  ShowStatus(LogStoredStatus(logFileName));
}

// Shows the step, switches, and waits `pauseMs` before the next exchange. On failure it has
// already shown the error and recorded `failure` as the outcome, so callers simply return.
bool Readout::SwitchMonitorMode(MonitorMode mode, ReadoutOutcome failure, uint32_t pauseMs) {
  ShowStatus(ProgressStatus(StringPrintf("Setting monitor in %s mode", MonitorModeName(mode))));
  // Until the switch back has gone through, a stopped read-out leaves the monitor in the mode
  // it is being switched to; once it has, in Application mode.
  const bool back = mode == MonitorMode::Application;
  if (!back) OnMonitorMode(mode);
  std::string errorText;
  const bool unclaimed = portInUse || !portLockFailure.empty();
  if (unclaimed) errorText = OpenFailureText(g_portName);
  // The test of `unclaimed` comes first so that SetMonitorMode is not called at all for a port
  // this run does not hold.
  if (unclaimed || !SetMonitorMode(errorText, mode, AddressToOpen())) {
    ShowStatus(ErrorStatus(errorText));
    m_outcome = failure;
    return false;
  }
  GetClock().SleepMs(pauseMs);
  if (back) OnMonitorMode(mode);
  return true;
}

bool Readout::ReadMonitorInfo() {
  ShowStatus(ProgressStatus("Reading monitor Version information"));
  ReadoutIdentity& identity = values.identity;
  // Cleared before the exchange, so a failure cannot leave the identity or lines of the previously
  // read monitor on show.
  identity = UnreadIdentity();
  for (std::string& line : infoLines) line.clear();

  if (!ReadMonitorIdentity(identity.positionCode, identity.versions, identity.serialNumber, identity.modelCode,
                           AddressToOpen()))
    return false;
  // Set only after the exchange succeeded; the lines below are built from the completed identity.
  identity.read = true;
  for (int line = 0; line < kInfoLineCount; ++line)
    infoLines[line] = InfoListLine(identity, static_cast<InfoLine>(line));
  return true;
}

void Readout::ShowMonitorInfo() {
  ResetList(ReadoutList::Info);
  for (const std::string& line : infoLines) AddListLine(ReadoutList::Info, line);
  RepaintList(ReadoutList::Info);
}

// Returns false only when the port does not open or the text mode probe fails. A single row
// without a usable answer does not stop the others, so true means that every row was asked, not
// that each has a value.
bool Readout::ReadMonitorParameters() {
  ResetList(ReadoutList::Parameters);
  values.rows.fill(ParameterReading());
  // Stays false until the loop has run through, so a read-out that ends early is not taken for a
  // complete one.
  values.parametersRead = false;

  SerialPort port;
  port.Open(AddressToOpen(), g_portName);
  if (!port.ErrorText().empty()) {
    ShowStatus(ErrorStatus(StringPrintf("Error opening Com port %i - error:%s", comPort, port.ErrorText().c_str())));
    return false;
  }
  MonitorProtocol protocol;
  if (!protocol.ProbeTextMode(port)) return false;

  for (int row = 0; row < kParameterCount; ++row) {
    OnParameterRow(row);
    ShowStatus(ProgressStatus("Reading " + ParameterStepText(row)));
    // A failed exchange leaves an empty reply, which converts to nothing; the row still shows.
    ParameterReading& reading = values.rows[static_cast<size_t>(row)];
    // The row number is part of the command: row 5 sends "FE5".
    const bool answered = protocol.SendTextCommand(StringPrintf("FE%i", row).c_str(), port);
    reading.reply = protocol.ReplyText();
    reading.value = ConvertParameterReply(row, reading.reply);
    // Set even when the row has a value, so it tells something only when `value` is empty.
    reading.reason = answered ? NoValueReason::NoNumber : NoValueReason::NoAnswer;
    // Section lines, where the row has some, must go in ahead of the row's own line.
    for (const std::string& line : LogSectionLines(row)) AddListLine(ReadoutList::Parameters, line);
    AddListLine(ReadoutList::Parameters, ParameterLine(row, reading.value));
    RepaintList(ReadoutList::Parameters);
  }
  values.parametersRead = true;
  return true;
}
