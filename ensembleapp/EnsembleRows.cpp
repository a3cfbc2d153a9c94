#include "EnsembleRows.h"

#include <algorithm>
#include <utility>

#include "TextFormat.h"

const char* const kEnsembleColumnTitles[kEnsembleColumnCount] = {"Port", "Position", "Model", "Serial",  "FPGA",
                                                                 "BOOT", "APPL",     "TEST",  "Changes", "State"};

namespace {

// What the State column says of a status: the step under way ("Please wait." left out, since
// every running row would say it), else the text on one line, its lines joined by a blank.
std::string StepText(const ReadoutStatus& status) {
  if (status.kind == StatusKind::Progress) return status.step;
  std::string text = status.text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The row of a network port the user added, named by its address as PortAddress::Text prints it.
EnsembleRow NetworkRow(const PortAddress& address) {
  EnsembleRow r;
  r.port = address.Text();
  r.device = address;
  r.network = true;
  return r;
}

// A network port's address, typed or stored, parsed here and nowhere else in the window. False
// with the reason when the text is no network address.
bool ParseNetworkPort(const std::string& text, PortAddress& address, std::string& error) {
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
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    ports.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return ports;
}

}  // namespace

std::string ElapsedText(long long elapsedMs) {
  const long long seconds = std::max(0LL, elapsedMs) / 1000;
  return std::to_string(seconds / 60) + StringPrintf(":%02d", static_cast<int>(seconds % 60));
}

void EnsembleRows::SetPorts(const std::vector<PortEntry>& present) {
  std::vector<EnsembleRow> rows;
  auto add = [&](const std::string& port, const std::optional<PortAddress>& device) {
    const size_t old = Find(port);
    rows.push_back(old < m_rows.size() ? m_rows[old] : EnsembleRow());
    rows.back().port = port;
    rows.back().device = device;
  };
  // The system's list may miss a port that opens all the same (Wine lists none of its own
  // mapped ports), so COM1 to COM9 are always offered.
  for (int n = 1; n <= kMaxComPort; ++n) add(ComPortName(n), std::nullopt);
  for (const PortEntry& p : present) {
    const int n = ComPortNumber(p.comName);
    if (n >= 1 && n <= kMaxComPort) continue;
    if (p.comName.empty())
      add(p.path, PortAddress::OfDevice(p.path));
    else
      add(p.comName, std::nullopt);
  }
  for (const EnsembleRow& r : m_rows)
    if (r.network) rows.push_back(r);
  m_rows = std::move(rows);
}

bool EnsembleRows::AddNetworkPort(const std::string& typed, std::string& error) {
  PortAddress address;
  if (!ParseNetworkPort(typed, address, error)) return false;
  const size_t row = Find(address.Text());
  if (row == m_rows.size()) m_rows.push_back(NetworkRow(address));
  m_rows[row].checked = true;
  return true;
}

bool EnsembleRows::RemoveNetworkPort(size_t row) {
  if (m_running || row >= m_rows.size() || !m_rows[row].network) return false;
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

std::string EnsembleRows::NetworkPortsText() const {
  return PortsText(m_rows, [](const EnsembleRow& r) { return r.network; });
}

void EnsembleRows::AddStoredNetworkPorts(const std::string& text) {
  for (const std::string& port : StoredPorts(text)) {
    PortAddress address;
    std::string error;
    if (ParseNetworkPort(port, address, error) && Find(address.Text()) == m_rows.size())
      m_rows.push_back(NetworkRow(address));
  }
}

size_t EnsembleRows::Find(const std::string& port) const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].port == port) return i;
  return m_rows.size();
}

std::string EnsembleRows::CheckedText() const {
  return PortsText(m_rows, [](const EnsembleRow& r) { return r.checked; });
}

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
    if (r.checked) members.push_back(i);
  }
  m_findingLines.clear();
  m_refusal.clear();
  m_recovered.clear();
  m_running = !members.empty();
  m_started = m_running;
  return members;
}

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

void EnsembleRows::OnParameterRow(size_t row, int parameterRow) {
  m_rows.at(row).parameterRow = parameterRow;
  m_rows.at(row).rowPending = true;
}

void EnsembleRows::OnEnded(size_t row, EnsembleRowResult result) {
  EnsembleRow& r = m_rows.at(row);
  r.phase = result.phase;
  r.parameterRow = -1;
  r.result = std::move(result);
  r.hasResult = true;
}

void EnsembleRows::OnFindings(std::vector<EnsembleFindingLine> findings) {
  m_findingLines.clear();
  for (EnsembleFindingLine& f : findings) {
    for (size_t row : f.oddRows)
      if (row < m_rows.size()) m_rows[row].standsOut = true;
    m_findingLines.push_back(std::move(f.text));
  }
  if (m_findingLines.empty()) m_findingLines.emplace_back("no differences");
}

void EnsembleRows::Finish() {
  m_running = false;
  // A member the set never reported on (it could not be started) keeps no running state.
  for (EnsembleRow& r : m_rows)
    if (r.phase == RowPhase::Running) r.phase = RowPhase::Failed;
}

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
    case EnsembleColumn::Position:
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
      return r.hasResult ? ChangesColumnText(r.result.changes, !r.result.logFile.empty()) : "";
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
      if (r.parameterRow >= 0) return StringPrintf("%s (%d/%d)", r.step.c_str(), r.parameterRow + 1, kParameterCount);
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

std::string EnsembleRows::StatusLine(long long elapsedMs) const {
  return StatusWithoutRecovery(elapsedMs) + RecoveryNote(m_recovered);
}

std::string EnsembleRows::StatusWithoutRecovery(long long elapsedMs) const {
  size_t members = 0, ended = 0, read = 0;
  bool stopped = false;
  for (const EnsembleRow& r : m_rows) {
    if (r.phase == RowPhase::Idle) continue;
    ++members;
    ended += r.phase != RowPhase::Running;
    read += r.phase == RowPhase::Done;
    stopped = stopped || r.phase == RowPhase::Stopped;
  }
  if (!m_refusal.empty()) return "Nothing was read out: " + m_refusal;
  if (!m_started)
    return CanReadOut() ? "Press Read out to read out the checked ports." : "Check the ports to read out.";
  const std::string time = ElapsedText(elapsedMs);
  const auto n = [](size_t count) { return std::to_string(count); };
  if (m_running)
    return "Reading " + n(members - ended) + " of " + n(members) + " monitors: " + n(ended) + " ended, " + time;
  if (stopped) return "Stopped after " + time + ": " + n(read) + " of " + n(members) + " monitors read";
  return n(read) + " of " + n(members) + " monitors read in " + time;
}

std::string EnsembleRows::DetailsText(size_t row) const {
  const EnsembleRow& r = m_rows.at(row);
  const ReadoutRecord& record = r.result.record;
  std::string text = r.port;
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
  if (!r.result.previousTime.empty()) text += "Read out before: " + r.result.previousTime + "\n";
  text += "\n";
  if (!r.result.changes.notALog.empty())
    return text + "The file its log replaced was not a log: " + r.result.changes.notALog + "\n";
  if (!r.result.changes.earlierLog) return text + "New: the folder held no earlier log of this monitor.\n";
  return text + ChangesSinceLastReadoutText(r.result.changes);
}
