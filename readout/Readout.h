#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "MonitorProtocol.h"
#include "Names.h"

// The two lists a read-out fills.
enum class ReadoutList { Info, Parameters };

// How a Get press ended.
enum class ReadoutOutcome {
  Done,
  BadPortNumber,     // port number outside 1..9; nothing sent
  BootSwitchFailed,  // the port could not be used for the first switch
  TestSwitchFailed,
  ParametersFailed,  // port did not open or the monitor failed the text probe
  ApplicationSwitchFailed,
  LogNotSaved,
};

constexpr int kInfoLineCount = 7;

// The read-out of one monitor: the state it leaves and the Get sequence over it. Front ends
// (the dialog, the console, the tests) derive from it and supply the six display operations;
// each must take effect at once, since a read-out does not return to any message loop while
// it runs.
class Readout {
 public:
  virtual ~Readout() = default;

  // The whole Get press: Boot mode, identity, Test mode, parameters, Application mode, log file.
  void RunReadout();

  // Reads the identity and formats the seven info lines; false leaves them empty and the serial
  // number and model code 0.
  bool ReadMonitorInfo();
  // Replaces the info list by the seven info lines and repaints it.
  void ShowMonitorInfo();
  // Empties the parameter list, then reads all 49 parameters into it over one opening of the
  // port. False when the port did not open or the monitor failed the text probe.
  bool ReadMonitorParameters();

  ReadoutOutcome Outcome() const { return m_outcome; }

  // Read-out state.
  int32_t m_nComPort = 1;
  int32_t m_nSerialNumber = 0;
  int32_t m_nModelCode = 0;
  std::string m_strInfo[kInfoLineCount];
  char m_szLogFileName[256] = {};
  // Folder the log file is written to; empty for the current working directory.
  std::string m_logFolder;
  // Keep the file the log replaces in the folder's history (see SaveOptions in disk/); the
  // dialog writes one file and no other, so it is off unless a front end turns it on.
  bool m_keepLogHistory = false;

  // The identity and values of the last read-out, for front ends that present them otherwise
  // (a row whose reply did not convert has no value).
  int32_t m_positionCode = 0;
  VersionEntry m_versions[kVersionSlots] = {};
  std::array<std::optional<int32_t>, kParameterCount> m_parameterValues{};
  bool m_parametersRead = false;  // the last ReadMonitorParameters got through all rows
  // The last read-out found its port held by another read-out, and sent nothing; the holder
  // as "veltrask-cli (pid 4242)" where that could be known.
  bool m_portInUse = false;
  std::string m_portHolder;

  // Display operations.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void ResetList(ReadoutList list) = 0;
  virtual void AddListLine(ReadoutList list, const std::string& line) = 0;
  virtual void RepaintList(ReadoutList list) = 0;
  virtual int ListLineCount(ReadoutList list) = 0;
  virtual std::string ListLine(ReadoutList list, int index) = 0;

  // Called once the log's name is known and before the log is written over any earlier file of
  // that name, e.g. to read that file first. The read-out goes on whatever it does.
  virtual void BeforeLogStored() {}

  // Called as the parameter row `row` (0 to kParameterCount - 1) begins, before its status text,
  // for front ends that show progress by row; the dialog needs none.
  virtual void OnParameterRow(int /*row*/) {}

  // Called where the mode a stopped read-out would leave the monitor in changes: Boot and Test
  // as their switches are about to be sent, Application once that switch back has succeeded.
  virtual void OnMonitorMode(MonitorMode /*mode*/) {}

 private:
  ReadoutOutcome m_outcome = ReadoutOutcome::Done;
};

// Whether a file name may not hold `c`: the characters Windows refuses (a reserved model name
// holds a colon, which NTFS would take as the start of a stream name and hide the log in it).
bool IsForbiddenInFileName(char c);
// `name` with each such character replaced by '_', as log names and the set's log tags are.
std::string SafeFileName(std::string name);

// Writes the header and the lines of both lists to the file named by m_szLogFileName (in
// m_logFolder), CR LF line ends on every platform. The file is replaced only once the new log is
// whole on the disk. False, with any earlier file untouched, when that file is read-only for the
// user or a write, the flush, the close, keeping the earlier file in history (m_keepLogHistory)
// or the move fell short.
bool WriteConfigurationLog(Readout& dialog);
