#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MonitorProtocol.h"
#include "Names.h"
#include "PortAddress.h"
#include "ReadoutValues.h"

// The two lists a read-out fills.
enum class ReadoutList { Info, Parameters };

// What a status text reports.
enum class StatusKind {
  Progress,  // a step under way: "Please wait." and the step
  Error,     // something failed; the text says what
  Done,      // the read-out is over and its log stored
};

// A status text and what it reports, for front ends that show progress and errors apart; the
// text is for display only.
struct ReadoutStatus {
  StatusKind kind = StatusKind::Error;
  std::string step;  // Progress: the step under way ("Setting monitor in Test mode"); else ""
  std::string text;  // the text as the read-out shows it
};

// The status of a step under way: "Please wait.\n" and the step.
ReadoutStatus ProgressStatus(const std::string& step);
// The status of a failure, shown as `text`.
ReadoutStatus ErrorStatus(const std::string& text);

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

  // Read-out state. The dialog gives these the names of its framework (m_nComPort, ...).
  int32_t comPort = 1;
  // Where the port's line ends, when not at the device of its own COM name (the console's
  // --device, a set's member): the read-out opens this address and its texts still call the
  // port "COM<comPort>". None: the port the name in g_portName stands for, as the dialog has it.
  std::optional<PortAddress> portAddress;
  // The log's file name as "%s %i.txt" made it of the model name and the serial number.
  char logFileName[256] = {};
  // Folder the log file is written to; empty for the current working directory.
  std::string logFolder;
  // Keep the file the log replaces in the folder's history (see SaveOptions in disk/); the
  // dialog writes one file and no other, so it is off unless a front end turns it on.
  bool keepLogHistory = false;

  // What the monitor gave, as data: identity and parameter rows. Every output is formatted from
  // here; the lists get their lines from it as the read-out goes.
  ReadoutValues values;
  // The seven info lines ReadMonitorInfo formatted of values.identity, for ShowMonitorInfo.
  std::string infoLines[kInfoLineCount];
  // The last status shown and what it reports.
  ReadoutStatus lastStatus;
  // The last read-out found its port held by another read-out, and sent nothing; the holder
  // as "veltrask-cli (pid 4242)" where that could be known.
  bool portInUse = false;
  std::string portHolder;
  // The last read-out could not claim its port for another reason, and sent nothing: the lock
  // and what is wrong with it ("/run/lock/veltrask-port-c4.64.lock is a symbolic link").
  std::string portLockFailure;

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

  // Called with each status and what it reports, just before SetStatusText shows its text, for
  // front ends that show progress and errors apart; the dialog needs none.
  virtual void OnStatus(const ReadoutStatus& /*status*/) {}

  // Called where the mode a stopped read-out would leave the monitor in changes: Boot and Test
  // as their switches are about to be sent, Application once that switch back has succeeded.
  virtual void OnMonitorMode(MonitorMode /*mode*/) {}

 private:
  // The address each exchange group opens.
  PortAddress AddressToOpen() const;
  // OnStatus, then SetStatusText with the status's text.
  void ShowStatus(const ReadoutStatus& status);
  // Sets the status, switches the monitor into `mode` and pauses `pauseMs`; false, with the
  // error as status and `failure` as outcome, when the switch failed.
  bool SwitchMonitorMode(MonitorMode mode, ReadoutOutcome failure, uint32_t pauseMs);

  ReadoutOutcome m_outcome = ReadoutOutcome::Done;
};

// Whether a file name may not hold `c`: the characters Windows refuses (a reserved model name
// holds a colon, which NTFS would take as the start of a stream name and hide the log in it).
bool IsForbiddenInFileName(char c);
// `name` with each such character replaced by '_', as log names and the set's log tags are.
std::string SafeFileName(std::string name);

// The log file's name of a monitor: "Orv L50 123456.txt", made safe for a file name.
std::string LogFileName(int32_t modelCode, int32_t serialNumber);

// The folder logs are stored in, as a read-out, a set and history are given it: `folder`, or the
// current folder (".") where it is empty.
std::string LogFolderPath(const std::string& folder);
// The path of the file `name` in that folder: "./Orv L50 1.txt" for the current one.
std::string LogFilePath(const std::string& folder, const std::string& name);

// What a read-out does at parameter row `row`, as its status text names it: "Global parameter:
// Volume". For front ends that show the step beside a progress of their own.
std::string ParameterStepText(int row);

// The status a read-out ends with when its log was stored ("Done.\nLog file NAME stored") and
// when it was not ("Error saving log NAME\n").
std::string LogStoredText(const std::string& logFileName);
std::string LogNotSavedText(const std::string& logFileName);
// The same as statuses: Done and Error.
ReadoutStatus LogStoredStatus(const std::string& logFileName);
ReadoutStatus LogNotSavedStatus(const std::string& logFileName);
