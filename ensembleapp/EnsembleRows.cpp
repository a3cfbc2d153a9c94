/*
 * Keeps the window's ports as a list of rows and turns them into the texts that are shown, stored
 * and written to set files. SetPorts builds the rows, and stored texts and set files are then laid
 * over them by matching port names. Start returns the indexes of the checked rows; OnStatus,
 * OnPosition, OnParameterRow and OnEnded address rows by index, so the list must keep its order
 * until Finish or Refuse ends the run. StatusLine picks its sentence from the run's flags and the
 * rows' phases. Results are compared with the approved folder as they arrive and again when
 * SetApproved changes it.
 */
#include "EnsembleRows.h"

#include <algorithm>
#include <utility>

#include "TextFormat.h"

// A title missing here would leave a null pointer at the end of the array, while one too many does
// not compile, so a new column needs its title in the same change.
const char* const kEnsembleColumnTitles[kEnsembleColumnCount] = {
    "Port", "Label", "Position", "Model", "Serial", "FPGA", "BOOT", "APPL", "TEST", "Changes", "Approved", "State"};

namespace {

// What the State column says of a status: the step under way ("Please wait." left out, since
// every running row would say it), else the text on one line, its lines joined by a blank.
std::string StepText(const ReadoutStatus& status) {
  if (status.kind == StatusKind::Progress) return status.step;
  std::string text = status.text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Runs after the line ends at the back are gone, so "a\nb\n" becomes "a b" with no blank at its
  // end.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The row of a network port the user added, named by its address as PortAddress::Text prints it.
EnsembleRow NetworkRow(const PortAddress& address) {
  EnsembleRow r;
  // Find(address.Text()) is how the callers detect a duplicate, so the port name has to be exactly
  // this text.
  r.port = address.Text();
  r.device = address;
  r.network = true;
  return r;
}

// A network port's address, typed or stored, parsed here and nowhere else in the window. False
// with the reason when the text is no network address.
bool ParseNetworkPort(const std::string& text, PortAddress& address, std::string& error) {
  // Two different failures: Parse gives its own reason for text it cannot read, while a readable
  // address that is not a network one gets the reason below.
  if (!PortAddress::Parse(text, address, error)) return false;
  if (address.IsNetwork()) return true;
  error = text + ": not a network port; give rfc2217://HOST:PORT or tcp://HOST:PORT";
  return false;
}

// The ports of the rows `pick` takes, separated by ";", as the settings keep them.
template <typename Pick>
std::string PortsText(const std::vector<EnsembleRow>& rows, Pick pick) {
  std::string text;
  for (const EnsembleRow& r : rows)
    if (pick(r)) text += (text.empty() ? "" : ";") + r.port;
  return text;
}

// The ports of a text PortsText wrote, in order.
std::vector<std::string> StoredPorts(const std::string& text) {
  std::vector<std::string> ports;
  // With "COM3;COM5" the pieces start at 0 and 5, and the next start, 10, passes the size 9 and
  // ends the loop. The <= makes an empty text give one empty piece.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    ports.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return ports;
}

}  // namespace

// Minutes and seconds, with no hours: 125000 ms is 125 s and gives "2:05", and 3725000 ms gives
// "62:05". A negative time counts as 0.
std::string ElapsedText(long long elapsedMs) {
  const long long seconds = std::max(0LL, elapsedMs) / 1000;
  return std::to_string(seconds / 60) + StringPrintf(":%02d", static_cast<int>(seconds % 60));
}

// Builds a new list in a fixed order: the COM ports always offered, the other listed ports, then
// the added rows that are not listed. A port that was there before keeps its check, label and
// results, but its index may change.
void EnsembleRows::SetPorts(const std::vector<PortEntry>& present) {
  std::vector<EnsembleRow> rows;
  auto add = [&](const std::string& port, const std::optional<PortAddress>& device) {
    // Looks in the old list, which stays in m_rows until the new one is complete; replacing it
    // earlier would lose what the rows carry.
    const size_t old = Find(port);
    rows.push_back(old < m_rows.size() ? m_rows[old] : EnsembleRow());
    rows.back().port = port;
    rows.back().device = device;
    // A port the system lists becomes an ordinary row even if the user or a set file had added it,
    // so RemoveNetworkPort refuses it and OpenEntries keeps it.
    rows.back().network = false;
    rows.back().fromSetFile = false;
  };
  // The system's list may miss a port that opens all the same (Wine lists none of its own
  // mapped ports), so COM1 to COM9 are always offered.
  for (int n = 1; n <= kMaxComPort; ++n) add(ComPortName(n), std::nullopt);
  for (const PortEntry& p : present) {
    const int n = ComPortNumber(p.comName);
    // The loop above has already added these; without the test they would appear twice.
    if (n >= 1 && n <= kMaxComPort) continue;
    // A port without a COM name goes by its path and carries its device address, which SetEntries
    // later writes out.
    if (p.comName.empty())
      add(p.path, PortAddress::OfDevice(p.path));
    else
      add(p.comName, std::nullopt);
  }
  // Rows the user or a set file added stay, unless the system lists their port now.
  for (const EnsembleRow& r : m_rows) {
    // An ordinary row that is no longer listed, such as an unplugged COM12, is dropped here
    // together with its check and label.
    if (!r.network && !r.fromSetFile) continue;
    const bool listed = std::any_of(rows.begin(), rows.end(), [&r](const EnsembleRow& n) { return n.port == r.port; });
    if (!listed) rows.push_back(r);
  }
  m_rows = std::move(rows);
}

// Typing an address that already has a row only checks that row. On failure the list is unchanged
// and `error` holds the reason.
bool EnsembleRows::AddNetworkPort(const std::string& typed, std::string& error) {
  PortAddress address;
  if (!ParseNetworkPort(typed, address, error)) return false;
  const size_t row = Find(address.Text());
  // `row` equals the old size here, so after the push it is the index of the new row.
  if (row == m_rows.size()) m_rows.push_back(NetworkRow(address));
  m_rows[row].checked = true;
  return true;
}

// Refused during a run, because erasing a row would shift the indexes that the running members
// report under. Ordinary rows cannot be removed.
bool EnsembleRows::RemoveNetworkPort(size_t row) {
  if (m_running || row >= m_rows.size() || (!m_rows[row].network && !m_rows[row].fromSetFile)) return false;
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

std::string EnsembleRows::NetworkPortsText() const {
  return PortsText(m_rows, [](const EnsembleRow& r) { return r.network; });
}

// Adds the rows unchecked, since CheckStored sets the checks. Texts that do not parse and
// addresses that already have a row are skipped silently.
void EnsembleRows::AddStoredNetworkPorts(const std::string& text) {
  for (const std::string& port : StoredPorts(text)) {
    PortAddress address;
    std::string error;
    if (ParseNetworkPort(port, address, error) && Find(address.Text()) == m_rows.size())
      m_rows.push_back(NetworkRow(address));
  }
}

namespace {

// The pieces of `text` between `separator`s.
std::vector<std::string> Split(const std::string& text, char separator) {
  // Empty pieces are kept so that fields stay in their places: "COM3\t\tCOM1" gives "COM3", "" and
  // "COM1". There is always at least one piece, which lets AddStoredLabels read fields[0] without
  // a test.
  std::vector<std::string> pieces;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Whether two COM names name the same port ("com3" and "COM3").
bool SameComName(const std::string& a, const std::string& b) {
  // COM names are compared by number, which ignores how they are spelled; any other text has to
  // match exactly.
  const int n = ComPortNumber(a);
  return n > 0 ? n == ComPortNumber(b) : a == b;
}

// The row's own COM name where it is a COM port ("COM3", "COM12"); "" for a device or network row.
std::string OwnComName(const EnsembleRow& r) { return !r.device && ComPortNumber(r.port) > 0 ? r.port : ""; }

}  // namespace

void EnsembleRows::SetLabel(size_t row, const std::string& label) {
  // Labels from the registry and from set files go through the same function, so a label has one
  // form wherever it came from. An index out of range throws.
  m_rows.at(row).label = EnsembleFileLineText(label);
}

// One line per row with a label or a set name: port, tab, label, tab, set name. AddStoredLabels
// reads this form back.
std::string EnsembleRows::LabelsText() const {
  std::string text;
  for (const EnsembleRow& r : m_rows) {
    if (r.label.empty() && r.setName.empty()) continue;
    // A tab or line end inside these fields would shift the ones after it when read back, so such
    // a row is left out.
    if (r.port.find_first_of("\t\n") != std::string::npos || r.setName.find_first_of("\t\n") != std::string::npos)
      continue;
    text += (text.empty() ? "" : "\n") + r.port + "\t" + r.label + "\t" + r.setName;
  }
  return text;
}

void EnsembleRows::AddStoredLabels(const std::string& text) {
  for (const std::string& line : Split(text, '\n')) {
    const std::vector<std::string> fields = Split(line, '\t');
    const size_t row = Find(fields[0]);
    // Skips lines without a tab and ports that have no row now.
    if (fields.size() < 2 || row == m_rows.size()) continue;
    m_rows[row].label = EnsembleFileLineText(fields[1]);
    // A line with only two fields is accepted and leaves the row without a set name.
    m_rows[row].setName = fields.size() > 2 ? fields[2] : "";
  }
}

// Gives each checked row a COM name of its own in the set file. The row's set name is preferred,
// then its own COM name, then the lowest free number. With COM1 checked under the set name "COM2"
// and COM2 checked without one, the first takes "COM2"; the second finds that taken and gets
// "COM1".
std::vector<EnsembleFileEntry> EnsembleRows::SetEntries() const {
  std::vector<EnsembleFileEntry> entries;
  std::vector<size_t> unnamed;
  // Captures the list by reference, so each call sees the names given so far.
  auto taken = [&entries](const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&name](const EnsembleFileEntry& e) { return SameComName(e.comName, name); });
  };
  for (const EnsembleRow& r : m_rows) {
    if (!r.checked) continue;
    std::string name = r.setName.empty() || taken(r.setName) ? OwnComName(r) : r.setName;
    if (!name.empty() && taken(name)) name.clear();
    // Remembers the index this entry is about to get; the push below must follow in the same pass.
    if (name.empty()) unnamed.push_back(entries.size());
    EnsembleFileEntry entry;
    entry.comName = name;
    entry.address = r.device ? r.device->Text() : r.port;
    entry.label = r.label;
    entries.push_back(std::move(entry));
  }
  int next = 1;
  // Waits until all checked rows have been through the loop above, so a number filled in here
  // cannot take a name that a later row holds. A name just given counts as taken, which moves
  // `next` on.
  for (size_t i : unnamed) {
    while (taken(ComPortName(next))) ++next;
    entries[i].comName = ComPortName(next);
  }
  return entries;
}

// Makes the checks, labels and set names those of the set file. Ordinary rows stay in the list but
// are cleared first; added rows go. False, with nothing changed, while a set is running.
bool EnsembleRows::OpenEntries(const std::vector<EnsembleFileEntry>& entries) {
  if (m_running) return false;
  // The set file's rows replace those of the set before it.
  std::vector<EnsembleRow> rows;
  for (EnsembleRow& r : m_rows) {
    if (r.network || r.fromSetFile) continue;
    r.checked = false;
    r.label.clear();
    r.setName.clear();
    rows.push_back(std::move(r));
  }
  m_rows = std::move(rows);
  for (const EnsembleFileEntry& e : entries) {
    PortAddress address;
    std::string error;
    // An entry whose address does not parse is left out without a message, and the result is still
    // true.
    if (!PortAddress::Parse(e.address, address, error)) continue;
    size_t row = m_rows.size();
    if (address.IsNetwork()) {
      row = Find(address.Text());
      if (row == m_rows.size()) m_rows.push_back(NetworkRow(address));
    } else if (address.Kind() == PortKind::ComName) {
      row = Find(ComPortName(address.ComNumber()));
      if (row == m_rows.size()) {
        m_rows.emplace_back();
        m_rows.back().port = ComPortName(address.ComNumber());
        // The mark lets the next set file drop this row again, and lets SetPorts keep it although
        // the system does not list the port.
        m_rows.back().fromSetFile = true;
      }
    } else {
      // A device may be known by its address or only by a row named after its path, so either
      // match counts; a row without a device cannot match by address.
      for (row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].device == address || m_rows[row].port == address.Path()) break;
      if (row == m_rows.size()) {
        m_rows.emplace_back();
        m_rows.back().port = address.Path();
        m_rows.back().device = address;
        m_rows.back().fromSetFile = true;
      }
    }
    // Taken only now, because adding a row above may move the whole list and leave an earlier
    // reference dangling. If two entries name the same port, the later one's label and name win.
    EnsembleRow& r = m_rows[row];
    r.checked = true;
    r.label = EnsembleFileLineText(e.label);
    // The set name is kept only where it differs from the row's own COM name; "com3" for row COM3
    // is stored as "", and SetEntries then falls back to COM3.
    r.setName = SameComName(e.comName, OwnComName(r)) ? "" : e.comName;
  }
  return true;
}

// Exact, case-sensitive match; the size of the list means not found, and callers compare against
// it before indexing.
size_t EnsembleRows::Find(const std::string& port) const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].port == port) return i;
  return m_rows.size();
}

std::string EnsembleRows::CheckedText() const {
  return PortsText(m_rows, [](const EnsembleRow& r) { return r.checked; });
}

// Replaces the current checks instead of adding to them. A stored port that has no row now is
// passed over.
void EnsembleRows::CheckStored(const std::string& text) {
  for (EnsembleRow& r : m_rows) r.checked = false;
  for (const std::string& port : StoredPorts(text)) {
    const size_t row = Find(port);
    if (row < m_rows.size()) m_rows[row].checked = true;
  }
}

bool EnsembleRows::CanReadOut() const {
  return !m_running && std::any_of(m_rows.begin(), m_rows.end(), [](const EnsembleRow& r) { return r.checked; });
}

// Clears the last run from all rows, the unchecked ones too, so old results do not mix with new
// ones. Returns the checked rows' indexes in list order; with none checked, no run begins. Checks,
// labels and the approved folder stay.
std::vector<size_t> EnsembleRows::Start() {
  std::vector<size_t> members;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    EnsembleRow& r = m_rows[i];
    r.phase = r.checked ? RowPhase::Running : RowPhase::Idle;
    r.step.clear();
    r.errors.clear();
    r.parameterRow = -1;
    r.rowPending = false;
    r.position.clear();
    r.hasResult = false;
    r.result = EnsembleRowResult();
    r.standsOut = false;
    r.drift.reset();
    if (r.checked) members.push_back(i);
  }
  m_findingLines.clear();
  m_refusal.clear();
  m_recovered.clear();
  m_running = !members.empty();
  // Unlike m_running this stays set after Finish, so StatusLine can go on telling how the set
  // ended.
  m_started = m_running;
  return members;
}

// Takes a status for one row. OnParameterRow sets rowPending and the status that follows uses it
// up, keeping the count on show; a second status with no new event finds it unset and resets
// parameterRow to -1.
void EnsembleRows::OnStatus(size_t row, const ReadoutStatus& status) {
  EnsembleRow& r = m_rows.at(row);
  r.step = StepText(status);
  if (status.kind == StatusKind::Error) {
    std::string error = status.text;
    while (!error.empty() && error.back() == '\n') error.pop_back();
    r.errors.push_back(std::move(error));
  }
  // A row's status text follows its parameter-row event; any other text ends the count.
  if (!r.rowPending) r.parameterRow = -1;
  r.rowPending = false;
}

void EnsembleRows::OnPosition(size_t row, const std::string& position) { m_rows.at(row).position = position; }

// Has to come before the status text it belongs to. The number counts from 0.
void EnsembleRows::OnParameterRow(size_t row, int parameterRow) {
  m_rows.at(row).parameterRow = parameterRow;
  m_rows.at(row).rowPending = true;
}

void EnsembleRows::OnEnded(size_t row, EnsembleRowResult result) {
  EnsembleRow& r = m_rows.at(row);
  // Read before the result is moved from below.
  r.phase = result.phase;
  r.parameterRow = -1;
  r.result = std::move(result);
  r.hasResult = true;
  // Comes last because the comparison needs both the record and hasResult in place.
  CompareWithApproved(r);
}

void EnsembleRows::CompareWithApproved(EnsembleRow& r) const {
  // Cleared first, so a row without an approved folder, a result or a read identity has no drift
  // at all, and its Approved cell stays blank instead of showing an old value.
  r.drift.reset();
  if (m_approved && r.hasResult && r.result.record.IdentityRead())
    r.drift = DriftOfRecord(*m_approved, r.result.record);
}

void EnsembleRows::SetApproved(std::optional<ApprovedFolder> approved) {
  m_approved = std::move(approved);
  // Results already there are compared again at once; passing no folder clears the drift of all
  // rows.
  for (EnsembleRow& r : m_rows) CompareWithApproved(r);
}

// The selected rows that can be approved, or all such rows in the list if the selection holds
// none. Only a row that ended as Done with a stored log counts, so an incomplete one is not
// offered.
std::vector<size_t> EnsembleRows::ApprovableRows(const std::vector<size_t>& selected) const {
  auto approvable = [this](size_t row) {
    const EnsembleRow& r = m_rows[row];
    return r.hasResult && r.phase == RowPhase::Done && !r.result.logFile.empty();
  };
  std::vector<size_t> rows;
  for (size_t row : selected)
    if (row < m_rows.size() && approvable(row)) rows.push_back(row);
  // `unique` removes only neighbours that are equal, so the sort has to come first.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (!rows.empty()) return rows;
  for (size_t row = 0; row < m_rows.size(); ++row)
    if (approvable(row)) rows.push_back(row);
  return rows;
}

std::vector<std::string> EnsembleRows::FindingLines() const {
  std::vector<std::string> lines = m_findingLines;
  // No lines means that OnFindings has not reported yet, since it leaves at least one line. The
  // audit waits for the end of the run; before that, monitors still being read would be listed as
  // not read.
  if (!m_approved || m_running || lines.empty()) return lines;
  // The approved monitors this set did not read: those no row's record matches.
  std::vector<const ReadoutRecord*> records;
  for (const EnsembleRow& r : m_rows)
    if (r.phase != RowPhase::Idle && r.hasResult) records.push_back(&r.result.record);
  const ApprovalAudit audit = AuditAgainstApproved(*m_approved, records);
  for (size_t log : audit.notRead)
    lines.push_back("Approved, not read out: " + ApprovedNotReadText(m_approved->logs[log]));
  for (const UnusableApproval& u : audit.unusable) lines.push_back("Approved log unusable: " + u.reason);
  return lines;
}

// Replaces the lines of the last report and marks the rows each finding points at. Marks are only
// added here; Start clears them.
void EnsembleRows::OnFindings(std::vector<EnsembleFindingLine> findings) {
  m_findingLines.clear();
  for (EnsembleFindingLine& f : findings) {
    for (size_t row : f.oddRows)
      if (row < m_rows.size()) m_rows[row].standsOut = true;
    m_findingLines.push_back(std::move(f.text));
  }
  // Keeps the list from being empty, which FindingLines would take for no report yet.
  if (m_findingLines.empty()) m_findingLines.emplace_back("no differences");
}

void EnsembleRows::Finish() {
  m_running = false;
  // A member the set never reported on (it could not be started) keeps no running state.
  for (EnsembleRow& r : m_rows)
    if (r.phase == RowPhase::Running) r.phase = RowPhase::Failed;
}

// For a run that is turned down as a whole: rows go back to Idle, not to Failed as in Finish, and
// m_started is cleared. The reason then outranks the other status texts until the next Start.
void EnsembleRows::Refuse(const std::string& why) {
  for (EnsembleRow& r : m_rows)
    if (r.phase == RowPhase::Running) r.phase = RowPhase::Idle;
  m_running = false;
  m_started = false;
  m_refusal = why;
}

std::string EnsembleRows::CellText(size_t row, EnsembleColumn column) const {
  const EnsembleRow& r = m_rows.at(row);
  const ReadoutRecord& record = r.result.record;
  switch (column) {
    case EnsembleColumn::Port:
      return r.port;
    case EnsembleColumn::Label:
      return r.label;
    case EnsembleColumn::Position:
      // The position in the final record wins; until there is one, the cell shows what OnPosition
      // reported during the run.
      return record.Position().empty() ? r.position : record.Position();
    case EnsembleColumn::Model:
      return record.info[kInfoType];
    case EnsembleColumn::Serial:
      return record.info[kInfoSerial];
    case EnsembleColumn::Fpga:
      return record.info[kInfoFpga];
    case EnsembleColumn::Boot:
      return record.info[kInfoBoot];
    case EnsembleColumn::Appl:
      return record.info[kInfoAppl];
    case EnsembleColumn::Test:
      return record.info[kInfoTest];
    case EnsembleColumn::Changes:
      // Blank until the row has ended, so that an unfinished read-out is not taken for one without
      // changes.
      return r.hasResult ? ChangesColumnText(r.result.changes, !r.result.logFile.empty()) : "";
    case EnsembleColumn::Approved:
      return r.drift ? ApprovedColumnText(*r.drift) : "";
    case EnsembleColumn::State:
      return StateText(row);
    case EnsembleColumn::Count:
      break;
  }
  return "";
}

std::string EnsembleRows::StateText(size_t row) const {
  const EnsembleRow& r = m_rows.at(row);
  switch (r.phase) {
    case RowPhase::Idle:
      return "";
    case RowPhase::Running:
      // parameterRow counts from 0 and is shown from 1, so 4 reads as 5 of kParameterCount.
      if (r.parameterRow >= 0) return StringPrintf("%s (%d/%d)", r.step.c_str(), r.parameterRow + 1, kParameterCount);
      // No step yet means that the row has started but no status has arrived.
      return r.step.empty() ? "waiting" : r.step;
    default:
      return r.result.ending;
  }
}

namespace {

// What was recovered of a killed set, in a few words: one log told whole, several by name.
std::string RecoveryNote(const std::vector<RecoveredLog>& logs) {
  if (logs.empty()) return "";
  if (logs.size() == 1) return " - " + RecoveryText(logs[0]);
  std::string text = " - logs of a set that was killed:";
  for (size_t i = 0; i < logs.size(); ++i) {
    const RecoveredLog& log = logs[i];
    // For a log A without a history and a log B with history H the text ends in "A recovered, B
    // into H". An error is tested first, so a log that failed is not reported as recovered.
    text += (i == 0 ? " " : ", ") + log.name;
    if (!log.error.empty())
      text += " not recovered (it stays in " + log.leftover + "/" + log.member + ")";
    else if (!log.history.empty())
      text += " into " + log.history;
    else
      text += " recovered";
  }
  return text;
}

}  // namespace

// The note follows whichever status applies, a refusal included, until Start clears m_recovered.
std::string EnsembleRows::StatusLine(long long elapsedMs) const {
  return StatusWithoutRecovery(elapsedMs) + RecoveryNote(m_recovered);
}

// The first case that applies wins: refused, not started, running, stopped, finished. Five
// members, of which 3 are Done, 1 Incomplete and 1 Failed after 125000 ms, give "3 of 5 monitors
// read, 1 incomplete, in 2:05".
std::string EnsembleRows::StatusWithoutRecovery(long long elapsedMs) const {
  size_t members = 0, ended = 0, read = 0, incomplete = 0;
  bool stopped = false;
  for (const EnsembleRow& r : m_rows) {
    if (r.phase == RowPhase::Idle) continue;
    ++members;
    // The comparisons add 0 or 1. `ended` takes in any outcome but Running, so it can exceed
    // `read` and `incomplete` together.
    ended += r.phase != RowPhase::Running;
    read += r.phase == RowPhase::Done;
    incomplete += r.phase == RowPhase::Incomplete;
    stopped = stopped || r.phase == RowPhase::Stopped;
  }
  if (!m_refusal.empty()) return "Nothing was read out: " + m_refusal;
  if (!m_started)
    return CanReadOut() ? "Press Read out to read out the checked ports." : "Check the ports to read out.";
  const std::string time = ElapsedText(elapsedMs);
  const auto n = [](size_t count) { return std::to_string(count); };
  if (m_running)
    return "Reading " + n(members - ended) + " of " + n(members) + " monitors: " + n(ended) + " ended, " + time;
  // An incomplete log is stored but not read out whole: told apart, never counted as read.
  const std::string partly = incomplete > 0 ? ", " + n(incomplete) + " incomplete" : "";
  if (stopped) return "Stopped after " + time + ": " + n(read) + " of " + n(members) + " monitors read" + partly;
  return n(read) + " of " + n(members) + " monitors read" + partly + (partly.empty() ? " in " : ", in ") + time;
}

namespace {

// The details' part on the approved configuration; "" without an approved folder.
std::string ApprovedDetails(const EnsembleRow& r) {
  if (!r.drift) return "";
  const ApprovalDrift& drift = *r.drift;
  std::string text = "\nAgainst the approved configuration";
  switch (drift.state) {
    case ApprovalDrift::State::NotApproved:
      return text + ":\nNot approved: the approved folder holds no log of " + MonitorIdentityText(r.result.record) +
             ".\n";
    case ApprovalDrift::State::Unusable:
      return text + ":\nIts approved log is unusable: " + drift.unusable + "\n";
    case ApprovalDrift::State::NotIdentified:
      return "";
    // Both states go on to the table below, since each has an approved log to name.
    case ApprovalDrift::State::Same:
    case ApprovalDrift::State::Changed:
      break;
  }
  // Only the file name is shown; a path without a separator is used whole.
  const size_t slash = drift.approvedLog.find_last_of("\\/");
  text += " (" + (slash == std::string::npos ? drift.approvedLog : drift.approvedLog.substr(slash + 1)) + "):\n";
  text += DifferenceTableText(drift.differences);
  const std::string unknown = UnknownText(drift);
  if (!unknown.empty()) text += "Unknown (no value): " + unknown + "\n";
  return text;
}

}  // namespace

std::string ApprovedColumnText(const ApprovalDrift& drift) {
  switch (drift.state) {
    case ApprovalDrift::State::Same:
      // "0" says that the log was compared and matches, while the blank at the end says that there
      // was no comparison.
      return "0";
    case ApprovalDrift::State::Changed:
      return std::to_string(drift.differences.size());
    case ApprovalDrift::State::NotApproved:
      return "not approved";
    case ApprovalDrift::State::Unusable:
      return "unusable";
    case ApprovalDrift::State::NotIdentified:
      break;
  }
  return "";
}

// `logs` is how many are to be copied and `replaced` how many of the approved ones give way; the
// two are counted and worded apart, as in "1 log" and "3 logs".
std::string ApproveQuestion(size_t logs, const std::string& ports, const std::string& approvedFolder, size_t replaced) {
  const auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = "Approve the " + count(logs, "log", "logs") + " of " + ports + " as read out now?\n\n" +
                     "They are copied into the approved folder " + approvedFolder + ".\n\n";
  if (replaced == 0) return text + "This replaces no approved log.";
  return text + "This replaces " + count(replaced, "approved log", "approved logs") +
         "; the folder keeps each replaced one in its history.";
}

// Unchanged logs count as approved. One result of each kind gives "Approved 3 of 4 logs: 1 new, 1
// replaced, 1 unchanged, 1 failed".
std::string ApprovedStatusText(const std::vector<ApprovalResult>& results) {
  size_t fresh = 0, replaced = 0, unchanged = 0, failed = 0;
  for (const ApprovalResult& r : results) {
    fresh += r.kind == ApprovalResult::Kind::New;
    replaced += r.kind == ApprovalResult::Kind::Replaced;
    unchanged += r.kind == ApprovalResult::Kind::Unchanged;
    failed += r.kind == ApprovalResult::Kind::Failed;
  }
  std::string text = "Approved " + std::to_string(fresh + replaced + unchanged) + " of " +
                     std::to_string(results.size()) + " logs: " + std::to_string(fresh) + " new, " +
                     std::to_string(replaced) + " replaced, " + std::to_string(unchanged) + " unchanged";
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  return text;
}

// Builds the text from the top and returns early where the rest has no basis: without a result,
// without a monitor or without a stored log. The parts on changes and on the approved
// configuration are therefore reached only with a log file to name.
std::string EnsembleRows::DetailsText(size_t row) const {
  const EnsembleRow& r = m_rows.at(row);
  const ReadoutRecord& record = r.result.record;
  std::string text = r.port;
  if (!r.label.empty()) text += " (" + r.label + ")";
  if (record.IdentityRead()) text += ": " + record.Position() + ", " + record.Type() + " " + record.Serial();
  text += "\n\n";
  if (!r.hasResult) return text + (r.phase == RowPhase::Running ? "Its read-out is running.\n" : "Not read out yet.\n");
  if (r.phase == RowPhase::NoMonitor || r.result.logFile.empty()) {
    text += r.phase == RowPhase::NoMonitor ? "No monitor answered on this port.\n"
                                           : "No log was stored: " + r.result.ending + "\n";
    if (!r.errors.empty()) text += "\nThe read-out said:\n";
    for (const std::string& error : r.errors) text += error + "\n";
    return text;
  }
  text += "Log file: " + r.result.logFile + "\n";
  if (r.phase == RowPhase::Incomplete) text += "Incomplete: " + MissingValuesText(record) + "\n";
  if (!r.result.previousTime.empty()) text += "Read out before: " + r.result.previousTime + "\n";
  text += "\n";
  // Exactly one of the four texts is added. The cases that rule out a comparison come first,
  // because the list of changes means something only once an earlier log was compared.
  if (!r.result.changes.notALog.empty())
    text += "The file its log replaced was not a log: " + r.result.changes.notALog + "\n";
  else if (r.result.changes.notCompared)
    text +=
        "Not compared with an earlier log: without its identity, the log of that name may be any "
        "other unidentified monitor's.\n";
  else if (!r.result.changes.earlierLog)
    text += "New: the folder held no earlier log of this monitor.\n";
  else
    text += ChangesSinceLastReadoutText(r.result.changes);
  return text + ApprovedDetails(r);
}
