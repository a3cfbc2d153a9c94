#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EnsembleLogs.h"
#include "PortAddress.h"
#include "PortList.h"
#include "Readout.h"
#include "ReadoutRecord.h"

// What the set window shows: one row per port with what its read-out brought, the set checks
// under the list and a status line. Portable, so that the texts, the progress and the markers
// are tested without a window; the window only maps rows to list-view items.

enum class EnsembleColumn { Port, Position, Model, Serial, Fpga, Boot, Appl, Test, Changes, State, Count };
constexpr int kEnsembleColumnCount = static_cast<int>(EnsembleColumn::Count);
// The column headings, in column order.
extern const char* const kEnsembleColumnTitles[kEnsembleColumnCount];

enum class RowPhase {
  Idle,       // not part of the set (yet)
  Running,    // its read-out runs
  Done,       // read out, log stored
  Failed,     // its read-out ended with an error text
  NoMonitor,  // nothing answered on the port
  Stopped,    // stopped half-way by the user
};

// How a member's read-out ended, as the set reports it.
struct EnsembleRowResult {
  RowPhase phase = RowPhase::Done;  // Done, Failed, NoMonitor or Stopped
  std::string ending;               // the state text: "done", the final status text, "stopped, ..."
  ReadoutRecord record;             // what was read (info texts empty where not read)
  std::string logFile;              // the name of its log in the folder; "" when none was stored
  ChangesSinceLastReadout changes;  // against the log it replaced, or the last one its history kept
  std::string previousTime;         // when the monitor was read out before, from its history; "" when unknown
};

struct EnsembleRow {
  std::string port;  // "COM3"; a device path or network address where no COM name stands for it
  // What its read-out opens where no COM name stands for the port; none for a COM name.
  std::optional<PortAddress> device;
  bool checked = false;
  bool network = false;  // a port of a network serial server, added by the user

  RowPhase phase = RowPhase::Idle;
  std::string step;  // a running read-out's step under way, or its last other status text on one line
  // The error texts its read-out showed, in full and in order (the last one is its ending).
  std::vector<std::string> errors;
  int parameterRow = -1;    // 0 to 48 while a parameter row is read, -1 otherwise
  bool rowPending = false;  // a parameter row began; its status text comes next
  std::string position;     // from the read-out's identity as soon as it is known
  bool hasResult = false;
  EnsembleRowResult result;
  bool standsOut = false;  // named as odd by a finding of the set checks
};

// One line under the list, and the rows it marks.
struct EnsembleFindingLine {
  std::string text;
  std::vector<size_t> oddRows;
};

class EnsembleRows {
 public:
  // The rows: COM1 to COM9, then each present port with another name, in the order given, then
  // the network ports added. Checks and results of earlier rows of the same name are kept.
  void SetPorts(const std::vector<PortEntry>& present);

  // Adds the network port the user typed ("rfc2217://rack-4:7102") as a checked row, or checks
  // the row it has already. False with the reason when the text is no network address.
  bool AddNetworkPort(const std::string& typed, std::string& error);
  // Removes a network port's row; false for any other row and while a set runs.
  bool RemoveNetworkPort(size_t row);
  // The network ports, separated by ";", for the settings; AddStoredNetworkPorts adds them back
  // unchecked (CheckStored checks them), skipping what no longer parses.
  std::string NetworkPortsText() const;
  void AddStoredNetworkPorts(const std::string& text);

  const std::vector<EnsembleRow>& Rows() const { return m_rows; }
  size_t Count() const { return m_rows.size(); }
  // The row of a port name, or Count() when there is none.
  size_t Find(const std::string& port) const;

  void SetChecked(size_t row, bool checked) { m_rows.at(row).checked = checked; }
  // The checked ports, separated by ";", for the settings; CheckStored checks exactly those of a
  // stored text that have a row.
  std::string CheckedText() const;
  void CheckStored(const std::string& text);
  // Read out is offered: a port is checked and no set runs.
  bool CanReadOut() const;
  bool Running() const { return m_running; }

  // A set of the checked rows begins: their earlier results and every finding go. The rows of
  // the set, in list order.
  std::vector<size_t> Start();
  void OnStatus(size_t row, const ReadoutStatus& status);
  void OnPosition(size_t row, const std::string& position);
  void OnParameterRow(size_t row, int parameterRow);
  void OnEnded(size_t row, EnsembleRowResult result);
  // The set checks once every member has ended; marks the rows that stand out.
  void OnFindings(std::vector<EnsembleFindingLine> findings);
  // The set is over (ended or stopped).
  void Finish();
  // The set did not begin, for the reason `why` (nothing was sent to a monitor): its rows are
  // as before it, the status line says why.
  void Refuse(const std::string& why);
  // Logs of a killed set that this set found in its folder and recovered (before any read-out):
  // the status line says so until the next set.
  void OnRecovered(std::vector<RecoveredLog> logs) { m_recovered = std::move(logs); }

  std::string CellText(size_t row, EnsembleColumn column) const;
  // The State column: the step with the row's progress ("Reading Local parameter: Volume
  // (1/49)"), then the ending; "" for a row outside the set.
  std::string StateText(size_t row) const;
  // The findings, one a line, "no differences" after a set that has none; empty before.
  const std::vector<std::string>& FindingLines() const { return m_findingLines; }
  // The status line: how many monitors are read, and the time since the start; then what was
  // recovered of a killed set, should anything be.
  std::string StatusLine(long long elapsedMs) const;
  // What a double-click on the row shows: the monitor and what changed since its last read-out.
  std::string DetailsText(size_t row) const;

 private:
  std::string StatusWithoutRecovery(long long elapsedMs) const;

  std::vector<EnsembleRow> m_rows;
  std::vector<std::string> m_findingLines;
  std::string m_refusal;
  std::vector<RecoveredLog> m_recovered;
  bool m_running = false;
  bool m_started = false;
};

// "0:41", "12:05": minutes and seconds of a duration.
std::string ElapsedText(long long elapsedMs);
