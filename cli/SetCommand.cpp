// The set read-out: several monitors read out at once, each in a child process of this program
// (its read-out reporting events on stderr and its --json document on stdout), then one summary
// of the set and its checks.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Commands.h"
#include "EventReadout.h"
#include "Json.h"
#include "Names.h"
#include "PortList.h"
#include "PortNames.h"
#include "Readout.h"
#include "ReadoutRecord.h"
#include "Report.h"
#include "SetChecks.h"
#include "Terminal.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

namespace {

// The mode a monitor is left in when its read-out is stopped half-way.
enum class LeftMode { None, Boot, Test };

struct Member {
  // Given or found.
  std::string name;    // COM name, or the device path where no COM name stands for it
  int port = 1;        // the port number its read-out uses (and shows in its texts)
  std::string device;  // empty: the port's default device

  // While it runs.
  std::unique_ptr<ChildProcess> child;
  fs::path folder;  // its private log folder
  std::string position;
  std::string status;       // the last status text
  int row = 0;              // the parameter row being read
  bool rowPending = false;  // a row began; its status text comes next
  bool inRows = false;      // the status text is a row's
  LeftMode left = LeftMode::None;
  bool ended = false;
  bool endedBeforeStop = false;
  std::vector<std::string> otherLines;  // stderr lines that are no events (trace, errors)

  // Afterwards.
  int exitStatus = 0;
  JsonValue doc;
  ReadoutRecord record;
  bool noMonitor = false;
  std::string logFile;              // the name it has in --dir
  ChangesSinceLastReadout changes;  // against the log of that name that was there before
};

struct SetOptions {
  std::vector<Member> members;
  std::string folder;
  std::string report;  // the HTML page of the set to write; empty for none
  bool all = false;
  bool json = false;
  bool quiet = false;
  bool trace = false;
  bool deviceBeforePort = false;
  std::vector<std::string> forwarded;  // read-out options passed on to every child as given
};

int SetUsageError(const std::string& message) {
  std::fprintf(stderr, "veltrask-cli: %s\n(veltrask-cli --help tells more)\n", message.c_str());
  return kExitUsage;
}

bool ParseNumber(const char* text, int& n) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -1000000 || v > 1000000) return false;
  n = static_cast<int>(v);
  return true;
}

// Returns kExitDone, or the usage error's status after printing it.
int ParseSetArguments(int argc, char** argv, SetOptions& options) {
  std::string pendingDevice;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--port") {
      const char* v = value();
      Member m;
      if (v == nullptr || !ParseNumber(v, m.port)) return SetUsageError("--port needs a number");
      m.name = StringPrintf("COM%i", m.port);
      options.members.push_back(std::move(m));
    } else if (arg == "--device") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return SetUsageError("--device needs a path");
      if (options.members.empty()) {
        if (!pendingDevice.empty()) return SetUsageError("--device is given twice");
        pendingDevice = v;
        options.deviceBeforePort = true;
      } else if (!options.members.back().device.empty()) {
        return SetUsageError("--device is given twice for " + options.members.back().name);
      } else {
        options.members.back().device = v;
      }
    } else if (arg == "--dir") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return SetUsageError("--dir needs a folder");
      options.folder = v;
    } else if (arg == "--report") {
      const char* v = value();
      if (v == nullptr || *v == '\0') return SetUsageError("--report needs a file name");
      options.report = v;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else {
      // Every other read-out option (and its value) goes to each child as given; the child
      // judges it, so new read-out options need nothing here.
      if (arg == "--trace") options.trace = true;
      options.forwarded.push_back(arg);
    }
  }
  if (options.all && (!options.members.empty() || !pendingDevice.empty()))
    return SetUsageError("--all reads out every usable port; it takes no --port or --device");
  if (!pendingDevice.empty()) {
    if (options.members.size() != 1)
      return SetUsageError("with several --port, each --device follows the --port it belongs to");
    if (!options.members[0].device.empty()) return SetUsageError("--device is given twice");
    options.members[0].device = pendingDevice;
  }
  return kExitDone;
}

// The device a member's read-out opens, for telling two members apart.
std::string DeviceKey(const Member& m) {
  const std::string path = m.device.empty() ? ResolvePortPath(StringPrintf("COM%i", m.port)) : m.device;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

// Members are told apart by name, not by port number: with --all every port without a COM name
// is read out as COM1, each on its own device.
int CheckDistinct(const std::vector<Member>& members) {
  std::set<std::string> names;
  std::set<std::string> devices;
  for (const Member& m : members) {
    if (!names.insert(m.name).second) return SetUsageError(m.name + " is given twice");
    if (!devices.insert(DeviceKey(m)).second)
      return SetUsageError("the device " + (m.device.empty() ? DeviceKey(m) : m.device) + " is given twice");
  }
  return kExitDone;
}

// The device a COM name stands for when no --device names one.
std::string DefaultDevice(const std::string& name) {
#ifdef _WIN32
  // Above COM9 Windows opens a port only by its device name.
  return "\\\\.\\" + name;
#else
  return ResolvePortPath(name);
#endif
}

// The usable ports as members: a port with a COM name from COM1 to COM9 is read out as that
// port; any other is read out as COM1 with its device (each read-out has a process of its own,
// so COM1 stands for that device in that one only), and the set names it by its COM name or path.
std::vector<Member> MembersOfAllPorts() {
  std::vector<Member> members;
  for (const PortEntry& p : ListSerialPorts()) {
    Member m;
    const int n = ComPortNumber(p.comName);
    m.name = p.comName.empty() ? p.path : p.comName;
    if (n >= 1 && n <= 9) {
      m.port = n;
#ifndef _WIN32
      m.device = p.path;
#endif
    } else {
      m.port = 1;
#ifdef _WIN32
      m.device = p.comName.empty() ? p.path : DefaultDevice(p.comName);
#else
      m.device = p.path;
#endif
    }
    members.push_back(std::move(m));
  }
  return members;
}

std::string OneLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Lines from the children's stderr, handed from their reader threads to the main one.
class LineQueue {
 public:
  struct Item {
    size_t member;
    std::string line;
    bool end;  // the child closed its stderr
  };
  void Push(Item item) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_items.push_back(std::move(item));
    }
    m_ready.notify_one();
  }
  std::deque<Item> Take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait_for(lock, wait, [this] { return !m_items.empty(); });
    std::deque<Item> items;
    items.swap(m_items);
    return items;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Item> m_items;
};

void ReadChildOutput(ChildProcess& child, size_t member, LineQueue& queue) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const size_t n = child.ReadError(buffer, sizeof buffer);
    if (n == 0) break;
    pending.append(buffer, n);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string line = pending.substr(start, nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      queue.Push({member, std::move(line), false});
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) queue.Push({member, pending, false});
  queue.Push({member, "", true});
}

constexpr int kBarWidth = 20;
constexpr size_t kLiveWidth = 79;

// What a person sees while the set runs: on a terminal one line per monitor, redrawn in place;
// otherwise each status text as it comes, behind the monitor's name.
class SetDisplay {
 public:
  enum class Kind { Live, Lines, Silent };
  SetDisplay(Kind kind, const std::vector<Member>& members) : m_kind(kind), m_members(members) {
    for (const Member& m : members) m_nameWidth = std::max(m_nameWidth, m.name.size());
  }

  void Status(const Member& m, const std::string& text) {
    if (m_kind == Kind::Lines) std::fprintf(stderr, "%s: %s\n", m.name.c_str(), OneLine(text).c_str());
    m_changed = true;
  }
  void Changed() { m_changed = true; }
  void Other(const Member& m, const std::string& line) {
    if (m_kind == Kind::Lines) std::fprintf(stderr, "%s: %s\n", m.name.c_str(), line.c_str());
  }

  // Redraws the live lines when something changed, at most ten times a second unless `now`.
  void Draw(bool now) {
    if (m_kind != Kind::Live || !m_changed) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && m_drawn && t - m_lastDraw < std::chrono::milliseconds(100)) return;
    std::string out;
    if (m_drawn) out += StringPrintf("\033[%dA", static_cast<int>(m_members.size()));
    for (const Member& m : m_members) out += "\r\033[K" + LiveLine(m) + "\n";
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = true;
    m_changed = false;
    m_lastDraw = t;
  }

 private:
  std::string LiveLine(const Member& m) const {
    std::string state;
    if (m.ended && !m.endedBeforeStop) {
      state = "stopped";
    } else if (m.inRows && !m.ended) {
      // Rows counted from 1, as the one-monitor bar counts them.
      const int filled = m.row * kBarWidth / kParameterCount;
      const size_t lineBreak = m.status.find('\n');
      state =
          StringPrintf("[%s%s] %2d/%d %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                       std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), m.row + 1, kParameterCount,
                       lineBreak == std::string::npos ? m.status.c_str() : m.status.c_str() + lineBreak + 1);
    } else {
      state = OneLine(m.status);
      if (state.compare(0, 13, "Please wait. ") == 0) state.erase(0, 13);
    }
    std::string line =
        StringPrintf("%-*s  %-9s %s", static_cast<int>(m_nameWidth), m.name.c_str(), m.position.c_str(), state.c_str());
    // A wrapped line would throw the redraw off by a line.
    if (line.size() > kLiveWidth) line.resize(kLiveWidth);
    return line;
  }

  Kind m_kind;
  const std::vector<Member>& m_members;
  size_t m_nameWidth = 4;
  bool m_changed = true;
  bool m_drawn = false;
  std::chrono::steady_clock::time_point m_lastDraw;
};

void OnEvent(Member& m, const std::string& line, SetDisplay& display) {
  if (line.compare(0, 8, "@status ") == 0) {
    m.status = UnescapeEventText(line.substr(8));
    // A row's status text follows its @row event; any other text ends the bar.
    m.inRows = m.rowPending;
    m.rowPending = false;
    if (m.status == "Please wait.\nSetting monitor in Boot mode") m.left = LeftMode::Boot;
    if (m.status == "Please wait.\nSetting monitor in Test mode") m.left = LeftMode::Test;
    if (m.status == "Please wait.\nStoring Configuration in log file") m.left = LeftMode::None;
    display.Status(m, m.status);
  } else if (line.compare(0, 10, "@position ") == 0) {
    m.position = line.substr(10);
    display.Changed();
  } else if (line.compare(0, 5, "@row ") == 0) {
    m.row = std::atoi(line.c_str() + 5);
    m.rowPending = true;
  } else {
    m.otherLines.push_back(line);
    display.Other(m, line);
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A name for a log that an earlier monitor of the set already took: the usual name with the
// monitor's name behind it, e.g. "Unidentified 0 (COM5).txt".
std::string DistinctLogName(const std::string& name, const Member& m, const std::set<std::string>& taken) {
  std::string tag = m.name;
  for (char& c : tag)
    if (std::strchr("\\/:*?\"<>|", c) != nullptr || static_cast<unsigned char>(c) < 0x20) c = '_';
  const size_t dot = name.rfind(".txt");
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string candidate = stem + " (" + tag + ").txt";
  for (int n = 2; taken.count(candidate) != 0; ++n) candidate = stem + StringPrintf(" (%s %d).txt", tag.c_str(), n);
  return candidate;
}

std::string Ending(const Member& m) {
  if (m.noMonitor) return "no monitor";
  if (m.ended && !m.endedBeforeStop) {
    std::string text = "stopped";
    if (m.left == LeftMode::Boot) text += ", may be left in Boot mode: a new read-out brings it back";
    if (m.left == LeftMode::Test) text += ", may be left in Test mode: a new read-out brings it back";
    return text;
  }
  if (m.exitStatus == kExitDone) return "done";
  if (!m.status.empty()) return OneLine(m.status);
  return StringPrintf("ended with exit status %d", m.exitStatus);
}

std::string ChangesColumn(const Member& m);

std::string SummaryTable(const std::vector<const Member*>& order) {
  const std::vector<std::string> head = {"Port", "Position", "Model",    "Serial",  "FPGA",    "BOOT",
                                         "APPL", "TEST",     "Log file", "Changes", "Read-out"};
  std::vector<std::vector<std::string>> rows = {head};
  for (const Member* m : order) {
    // A read-out stopped half-way left no record; its position came with its events.
    rows.push_back({m->name, m->record.info[1].empty() ? m->position : m->record.info[1], m->record.info[0],
                    m->record.info[2], m->record.info[3], m->record.info[4], m->record.info[5], m->record.info[6],
                    m->logFile, ChangesColumn(*m), Ending(*m)});
    for (size_t c = 1; c < rows.back().size() - 1; ++c)
      if (rows.back()[c].empty()) rows.back()[c] = "-";
  }
  std::vector<size_t> width(head.size(), 0);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c)
      line += c + 1 < row.size() ? StringPrintf("%-*s  ", static_cast<int>(width[c]), row[c].c_str()) : row[c];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// The read-out options for the children, judged once before any monitor is touched: the read-out
// takes them with --help behind them, which answers only when every option before it is good.
// The usage error's status after printing it, or kExitDone.
int CheckForwardedOptions(const std::string& self, const std::vector<std::string>& forwarded, const fs::path& work) {
  if (forwarded.empty()) return kExitDone;
  std::vector<std::string> args = {self};
  args.insert(args.end(), forwarded.begin(), forwarded.end());
  args.emplace_back("--help");
  std::string error;
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(args, (work / "options.txt").string(), error);
  if (!child) {
    std::fprintf(stderr, "veltrask-cli: cannot start %s: %s\n", self.c_str(), error.c_str());
    return kExitPort;
  }
  std::string text;
  char buffer[4096];
  for (size_t n; (n = child->ReadError(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  const int status = child->Wait();
  if (status == kExitDone) return kExitDone;
  std::fputs(text.c_str(), stderr);
  return status == kExitUsage ? kExitUsage : status;
}

// A read-out filled from a child's --json document, to make its record with the same code as a
// live one.
class JsonReadout : public Readout {
 public:
  explicit JsonReadout(const JsonValue& doc) {
    const JsonValue& info = doc["info"];
    for (size_t i = 0; i < info.items.size() && i < kInfoLineCount; ++i) m_strInfo[i] = info.items[i].text;
    m_positionCode = static_cast<int32_t>(doc["identity"]["positionCode"].AsInt());
    const JsonValue& rows = doc["parameters"];
    m_parametersRead = rows.items.size() == kParameterCount;
    for (size_t row = 0; m_parametersRead && row < kParameterCount; ++row) {
      const JsonValue& value = rows.items[row]["value"];
      if (!value.IsNull()) m_parameterValues[row] = static_cast<int32_t>(value.AsInt());
    }
  }
  void SetStatusText(const std::string&) override {}
  void ResetList(ReadoutList) override {}
  void AddListLine(ReadoutList, const std::string&) override {}
  void RepaintList(ReadoutList) override {}
  int ListLineCount(ReadoutList) override { return 0; }
  std::string ListLine(ReadoutList, int) override { return ""; }
};

// A monitor as the set checks name it: its position and port ("L Front/COM1"), or its port
// alone where the identity was not read.
std::string CheckLabel(const Member& m) {
  return m.record.IdentityRead() ? m.record.Position() + "/" + m.name : m.name;
}

std::string ChangesColumn(const Member& m) {
  if (!m.changes.notALog.empty()) return "not a log";
  if (!m.changes.earlierLog) return m.logFile.empty() ? "-" : "new";
  return std::to_string(m.changes.differences.size());
}

JsonValue ChangesJson(const Member& m) {
  JsonValue list;
  if (!m.changes.earlierLog) return list;
  list.type = JsonValue::Type::Array;
  for (const RecordDifference& d : m.changes.differences) {
    JsonValue item;
    item.Set("label", JsonValue::String(d.label));
    item.Set("old", JsonValue::String(d.oldText));
    item.Set("new", JsonValue::String(d.newText));
    list.items.push_back(std::move(item));
  }
  return list;
}

JsonValue FindingsJson(const std::vector<SetFinding>& findings, const std::vector<SetMember>& set) {
  JsonValue list;
  list.type = JsonValue::Type::Array;
  for (const SetFinding& f : findings) {
    JsonValue item;
    item.Set("kind", JsonValue::String(f.kind == FindingKind::GlobalParameter  ? "globalParameter"
                                       : f.kind == FindingKind::SharedPosition ? "sharedPosition"
                                                                               : "firmware"));
    item.Set("subject", JsonValue::String(f.subject));
    JsonValue monitors;
    monitors.type = JsonValue::Type::Array;
    for (size_t i : f.members) monitors.items.push_back(JsonValue::String(set[i].label));
    item.Set("monitors", std::move(monitors));
    item.Set("text", JsonValue::String(f.text));
    list.items.push_back(std::move(item));
  }
  return list;
}

// The HTML page of the set, its monitors in summary order, each as its stored log (or its port
// where none was stored). False, after saying so on stderr, when it could not be written.
bool WriteSetReport(const std::string& path, const std::vector<const Member*>& order, const fs::path& folder) {
  std::vector<ReportMonitor> monitors;
  for (const Member* m : order) {
    if (m->noMonitor) continue;
    ReportMonitor r{{CheckLabel(*m), m->record}, ""};
    if (!m->logFile.empty()) {
      r.member.record.source = (folder / m->logFile).string();
      std::error_code ec;
      const auto written = fs::last_write_time(folder / m->logFile, ec);
      if (!ec) {
        // The log was written moments ago: its age carries over to the system clock.
        const auto age = fs::file_time_type::clock::now() - written;
        r.sourceTime = LocalTimeText(std::chrono::system_clock::to_time_t(
            std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(age)));
      }
    }
    monitors.push_back(std::move(r));
  }
  const std::string html = BuildReport(monitors, "made " + LocalTimeText(std::time(nullptr)) + " by veltrask-cli");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(html.data(), 1, html.size(), file) == html.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) std::fprintf(stderr, "veltrask-cli: the report %s could not be written\n", path.c_str());
  return written;
}

}  // namespace

bool IsSetRequest(int argc, char** argv) {
  int ports = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--list-ports") return false;
    if (arg == "--all") return true;
    if (arg == "--port") ++ports;
    if ((arg == "--port" || arg == "--device" || arg == "--dir" || arg == "--report") && i + 1 < argc) ++i;
  }
  return ports > 1;
}

int SetCommand(int argc, char** argv) {
  SetOptions options;
  if (const int status = ParseSetArguments(argc, argv, options)) return status;
  if (options.all) {
    options.members = MembersOfAllPorts();
    if (options.members.empty()) {
      std::fputs("veltrask-cli: no serial port found\n", stderr);
      return kExitPort;
    }
  }
  if (const int status = CheckDistinct(options.members)) return status;
  std::vector<Member>& members = options.members;
  // A read-out takes COM1 to COM9; a set goes beyond them by reading out a port above COM9 as
  // COM1 on that port's device (the read-out has a process of its own), named by its own name.
  for (Member& m : members) {
    if (m.port <= 9) continue;
    if (m.device.empty()) m.device = DefaultDevice(m.name);
    m.port = 1;
  }

  // Each read-out stores its log in a folder of its own inside --dir; the logs move to --dir
  // when all have ended, so that equal names cannot overwrite each other and a stopped
  // read-out leaves no part of a log behind.
  const fs::path folder = options.folder.empty() ? fs::path(".") : fs::path(options.folder);
  fs::path work;
  {
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 20 && work.empty(); ++attempt) {
      const fs::path candidate = folder / StringPrintf(".veltrask-set-%08x", random());
      if (fs::create_directory(candidate, ec)) work = candidate;
    }
    for (size_t i = 0; i < members.size() && !work.empty(); ++i) {
      members[i].folder = work / std::to_string(i + 1);
      fs::create_directory(members[i].folder, ec);
    }
    if (work.empty() || ec) {
      std::fprintf(stderr, "veltrask-cli: cannot store log files in %s\n", folder.string().c_str());
      if (!work.empty()) fs::remove_all(work, ec);
      return kExitLog;
    }
  }

  const std::string self = OwnProgramPath(argv[0]);
  if (const int status = CheckForwardedOptions(self, options.forwarded, work)) {
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
  }
  InstallStopRequestHandler();
  LineQueue queue;
  std::vector<std::thread> readers;
  for (size_t i = 0; i < members.size(); ++i) {
    Member& m = members[i];
    std::vector<std::string> args = {self, "--port", std::to_string(m.port)};
    if (!m.device.empty()) args.insert(args.end(), {"--device", m.device});
    args.insert(args.end(), {"--dir", m.folder.string(), "--json", "--report-events"});
    args.insert(args.end(), options.forwarded.begin(), options.forwarded.end());
    std::string error;
    m.child = ChildProcess::Start(args, (m.folder / "readout.json").string(), error);
    if (!m.child) {
      m.status = "Could not start the read-out: " + error;
      m.ended = m.endedBeforeStop = true;
      m.exitStatus = kExitPort;
      continue;
    }
    readers.emplace_back(ReadChildOutput, std::ref(*m.child), i, std::ref(queue));
  }

  const SetDisplay::Kind kind = options.quiet                          ? SetDisplay::Kind::Silent
                                : !options.trace && IsTerminal(stderr) ? SetDisplay::Kind::Live
                                                                       : SetDisplay::Kind::Lines;
  SetDisplay display(kind, members);
  int stopStatus = 0;
  size_t running = readers.size();
  while (running > 0) {
    if (stopStatus == 0 && StopRequestStatus() != 0) {
      stopStatus = StopRequestStatus();
      for (Member& m : members)
        if (m.child && !m.ended) m.child->Terminate();
    }
    for (const LineQueue::Item& item : queue.Take(std::chrono::milliseconds(100))) {
      Member& m = members[item.member];
      if (item.end) {
        m.ended = true;
        m.endedBeforeStop = stopStatus == 0;
        --running;
        display.Changed();
      } else {
        OnEvent(m, item.line, display);
      }
    }
    display.Draw(false);
  }
  display.Draw(true);
  for (std::thread& t : readers) t.join();

  // The results, and the logs moved into --dir in the order the monitors were given.
  std::set<std::string> taken;
  for (Member& m : members) {
    if (m.child) m.exitStatus = m.child->Wait();
    m.child.reset();
    // A Ctrl-C on a terminal reaches the children too, and may end one before this process
    // saw it; a read-out that ends by itself has one of the read-out's statuses.
    if (stopStatus != 0 && m.exitStatus > kExitLog) m.endedBeforeStop = false;
    if (!ParseJson(ReadFile(m.folder / "readout.json"), m.doc)) m.doc = JsonValue();
    m.record = RecordOfReadout(JsonReadout(m.doc), m.name);
    // Only a read-out that ended well vouches for its rows: one whose line went away half-way
    // still went through all 49, with "?" for those that got no reply.
    if (m.exitStatus != kExitDone) m.record.parametersRead = false;
    m.noMonitor = options.all && m.endedBeforeStop && m.exitStatus == kExitParameters && m.doc["identity"].IsNull() &&
                  m.doc["parameters"].items.empty();
    if (kind == SetDisplay::Kind::Live)
      for (const std::string& line : m.otherLines) std::fprintf(stderr, "%s: %s\n", m.name.c_str(), line.c_str());
    const JsonValue& log = m.doc["logFile"];
    if (m.exitStatus != kExitDone || log.type != JsonValue::Type::String) continue;
    std::string name = log.text;
    // The read-out names its log without any folder; anything else is not taken.
    if (fs::path(name).filename().string() != name || name == "." || name == "..") {
      m.status = "Error saving log " + name + "\n";
      m.exitStatus = kExitLog;
      continue;
    }
    if (taken.count(name) != 0) name = DistinctLogName(name, m, taken);
    m.changes = ChangesSinceLastReadoutOf((folder / name).string(), m.record);
    std::error_code ec;
    fs::rename(m.folder / log.text, folder / name, ec);
    if (ec) {
      m.status = "Error saving log " + name + "\n";
      m.exitStatus = kExitLog;
      continue;
    }
    taken.insert(name);
    m.logFile = name;
  }
  {
    std::error_code ec;
    fs::remove_all(work, ec);
  }

  // Summary order: by position code, then by port; monitors without an identity last.
  std::vector<const Member*> order;
  order.reserve(members.size());
  for (const Member& m : members) order.push_back(&m);
  auto positionOf = [](const Member* m) {
    const JsonValue& id = m->doc["identity"];
    return id.IsNull() ? (1LL << 40) : id["positionCode"].AsInt();
  };
  auto portOf = [](const Member* m) {
    const int n = ComPortNumber(m->name);
    return n > 0 ? std::to_string(1000000 + n) : "~" + m->name;
  };
  std::stable_sort(order.begin(), order.end(), [&](const Member* a, const Member* b) {
    if (positionOf(a) != positionOf(b)) return positionOf(a) < positionOf(b);
    return portOf(a) < portOf(b);
  });

  std::vector<SetMember> checked;
  for (const Member* m : order)
    if (!m->noMonitor) checked.push_back({CheckLabel(*m), m->record});
  const std::vector<SetFinding> findings = CheckSet(checked);

  if (options.json) {
    JsonValue set;
    JsonValue list;
    list.type = JsonValue::Type::Array;
    for (const Member* m : order) {
      JsonValue doc = m->doc;
      if (doc.type != JsonValue::Type::Object) {
        doc = JsonValue();
        doc.Set("status", JsonValue::String(m->status));
      }
      doc.Set("port", JsonValue::String(m->name));
      doc.Set("device", JsonValue::String(m->device.empty() ? ResolvePortPath(m->name) : m->device), "port");
      doc.Set("logFile", m->logFile.empty() ? JsonValue() : JsonValue::String(m->logFile), "status");
      doc.Set("ended", JsonValue::String(Ending(*m)), "status");
      doc.Set("exitStatus", JsonValue::Number(m->exitStatus), "ended");
      // The child compared with nothing: its log went to a folder of its own.
      doc.Set("changesSinceLastReadout", ChangesJson(*m));
      list.items.push_back(std::move(doc));
    }
    set.Set("monitors", std::move(list));
    set.Set("findings", FindingsJson(findings, checked));
    std::fputs((WriteJson(set) + "\n").c_str(), stdout);
  } else {
    std::string text = SummaryTable(order) + "\nSet checks:\n" + SetChecksText(findings);
    for (const Member* m : order) {
      if (!m->changes.notALog.empty()) {
        text += "\n" + CheckLabel(*m) + ", the file its log replaced: " + m->changes.notALog + "\n";
      } else if (m->changes.earlierLog && !m->changes.differences.empty()) {
        text +=
            "\n" + CheckLabel(*m) + ", changes since the last read-out:\n" + DifferencesText(m->changes.differences);
      }
    }
    std::fputs(text.c_str(), stdout);
  }

  bool reportFailed = false;
  if (!options.report.empty() && stopStatus == 0) reportFailed = !WriteSetReport(options.report, order, folder);

  if (stopStatus != 0) return stopStatus;
  for (const Member& m : members)
    if (m.exitStatus != kExitDone && !m.noMonitor) return m.exitStatus;
  if (reportFailed) return kExitLog;
  return findings.empty() ? kExitDone : kExitDifferences;
}
