// fuzz_readout: the input plays the monitor through one whole Get press in virtual time, on a
// virtual line beside which the port and the disk may fail too.
//
// Input: a fault byte, then a ReplyScript (ReplyScript.h) that answers the press's writes.
// Fault byte: bits 0..2 what fails, bits 3..7 k: it strikes after write 2k of the press (k = 0:
// from the start). 0 nothing; 1 each write gets one byte through; 2 writes fail; 3 reads fail;
// 4 line settings cannot be set; 5 time-outs cannot be read; 6 another program holds the port;
// 7 the log folder does not exist (at once, whatever k).
//
// After the press: every status shown is one the read-out defines, the last one matches the
// outcome, the port is released, virtual time stayed within what the time-outs allow, no
// Application command followed a failed step, and a stored log holds exactly both lists.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Clock.h"
#include "CollectingReadout.h"
#include "FuzzCheck.h"
#include "Names.h"
#include "ReplyScript.h"
#include "SerialPort.h"
#include "VirtualLine.h"

namespace {

enum Fault : uint8_t {
  kNoFault,
  kShortWrites,
  kWritesFail,
  kReadsFail,
  kSetStateFails,
  kGetTimeoutsFails,
  kHeldElsewhere,
  kNoLogFolder,
};

constexpr int kPort = 3;
const char* const kPortName = "COM3";

// The most a press can take: 3 switches of 2 exchanges, the identity exchange and 50 parameter
// exchanges. A read waits at most 4000 + n ms (n up to 515), a write 100 + n ms; the pauses
// add 2000 + 2000 + 1000 + 1000 ms.
constexpr uint64_t kMaxWrites = 3 * 2 + 1 + 50;
constexpr uint64_t kMaxTransfer = 515;
constexpr uint64_t kTimeBoundMs = kMaxWrites * ((4000 + kMaxTransfer) + (100 + kMaxTransfer)) + 6000;

// A folder of this process for the log files, in the temp folder ($TMPDIR), removed at a
// normal exit; libFuzzer ends without one, so scripts/fuzz points TMPDIR at a folder it removes.
class LogFolderOwner {
 public:
  LogFolderOwner() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrask-fuzz.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "cannot create a log folder in %s", pattern.c_str());
    path = pattern;
  }
  ~LogFolderOwner() { rmdir(path.c_str()); }
  std::string path;
};

const std::string& LogFolder() {
  static const LogFolderOwner folder;
  return folder.path;
}

// Counts the press's writes and lets the fault strike after the chosen one.
class FaultingPeer : public SerialPeer {
 public:
  FaultingPeer(SerialPeer& inner, Fault fault, int strikeAfter)
      : m_inner(inner), m_fault(fault), m_strikeAfter(strikeAfter) {}

  void Attach(VirtualLine& line) {
    m_line = &line;
    if (m_strikeAfter == 0) Strike();
  }

  std::vector<PeerChunk> Receive(const uint8_t* data, size_t length) override {
    if (++m_writes == m_strikeAfter) Strike();
    return m_inner.Receive(data, length);
  }

 private:
  void Strike() {
    switch (m_fault) {
      case kShortWrites:
        m_line->faults.writeLimit = 1;
        break;
      case kWritesFail:
        m_line->faults.writeFails = true;
        break;
      case kReadsFail:
        m_line->faults.readFails = true;
        break;
      case kSetStateFails:
        m_line->faults.setState = true;
        break;
      case kGetTimeoutsFails:
        m_line->faults.getTimeouts = true;
        break;
      case kHeldElsewhere:
        m_line->heldElsewhere = true;
        break;
      case kNoFault:
      case kNoLogFolder:
        break;
    }
  }

  SerialPeer& m_inner;
  VirtualLine* m_line = nullptr;
  Fault m_fault;
  int m_strikeAfter;
  int m_writes = 0;
};

// The texts the link can leave for a failed switch or a failed opening.
std::set<std::string> LinkTexts() {
  const std::string port = kPortName;
  return {port + " did not exist",          "Could not get state " + port,    "Could not set state " + port,
          "Could not get timeouts " + port, "Could not set timeouts " + port, "Could not write to port " + port,
          "No data written to port " + port};
}

// Every status text of a press on port 3, but for those that carry the log file name.
std::set<std::string> KnownStatuses() {
  std::set<std::string> texts = {
      "Please wait.\nOpening Com port 3",
      "Please wait.\nSetting monitor in Boot mode",
      "Please wait.\nReading monitor Version information",
      "Error communicating with monitor.\nCouldn't set monitor in Boot mode",
      "Please wait.\nSetting monitor in Test mode",
      "Error communicating with monitor.\nCouldn't set monitor in Test mode",
      "Please wait.\nSetting monitor in Application mode",
      "Please wait.\nStoring Configuration in log file",
  };
  for (int row = 0; row < kParameterCount; ++row)
    texts.insert(std::string("Please wait.\nReading ") + (row < 16 ? "Global" : "Local") +
                 " parameter: " + kParameterNames[row]);
  for (const std::string& link : LinkTexts()) {
    texts.insert(link);
    texts.insert("Error opening Com port 3 - error:" + link);
  }
  return texts;
}

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ExpectedLog(const CollectingReadout& r) {
  std::string text = "Orv Monitor Configuration:\r\n\r\n";
  for (const std::string& l : r.info) text += l + "\r\n";
  text += "\r\n";
  for (const std::string& l : r.parameters) text += l + "\r\n";
  return text;
}

bool IsListedParameterLine(const std::string& line) {
  return line != "Global parameters:" && line != "Local parameters:" && line != " ";
}

void CheckPress(const CollectingReadout& r, const VirtualLine& line, uint64_t elapsedMs, bool logFolderMissing) {
  static const std::set<std::string> known = KnownStatuses();
  static const std::set<std::string> linkTexts = LinkTexts();

  FUZZ_CHECK(r.statuses.size() >= 2, "%zu status texts", r.statuses.size());
  const std::string logName = r.logFileName;
  const std::string done = "Done.\nLog file " + logName + " stored";
  const std::string notSaved = "Error saving log " + logName + "\n";
  for (const std::string& s : r.statuses)
    FUZZ_CHECK(known.count(s) != 0 || s == done || s == notSaved, "unknown status \"%s\"", s.c_str());

  const std::string& last = r.statuses.back();
  const ReadoutOutcome outcome = r.Outcome();
  switch (outcome) {
    case ReadoutOutcome::Done:
      FUZZ_CHECK(last == done, "done with \"%s\"", last.c_str());
      break;
    case ReadoutOutcome::LogNotSaved:
      FUZZ_CHECK(logFolderMissing, "log not saved to an existing folder");
      FUZZ_CHECK(last == notSaved, "log not saved, with \"%s\"", last.c_str());
      break;
    case ReadoutOutcome::ParametersFailed:
      FUZZ_CHECK(last == "Error communicating with monitor.\nCouldn't set monitor in Test mode",
                 "parameters failed with \"%s\"", last.c_str());
      break;
    case ReadoutOutcome::BootSwitchFailed:
    case ReadoutOutcome::TestSwitchFailed:
    case ReadoutOutcome::ApplicationSwitchFailed:
      FUZZ_CHECK(linkTexts.count(last) != 0, "switch failed with \"%s\"", last.c_str());
      break;
    case ReadoutOutcome::BadPortNumber:
      FUZZ_CHECK(false, "port %i refused", kPort);
  }

  FUZZ_CHECK(!line.IsHeld(), "the port is still held after the press");
  FUZZ_CHECK(elapsedMs <= kTimeBoundMs, "the press took %llu ms of virtual time",
             static_cast<unsigned long long>(elapsedMs));
  uint64_t writes = 0;
  for (const VirtualLine::WireEvent& e : line.Wire()) writes += e.fromHost ? 1 : 0;
  FUZZ_CHECK(writes <= kMaxWrites, "%llu writes", static_cast<unsigned long long>(writes));

  // A press that ends before the Application switch must not return the monitor to it.
  const bool reachedApplication = outcome == ReadoutOutcome::Done || outcome == ReadoutOutcome::LogNotSaved ||
                                  outcome == ReadoutOutcome::ApplicationSwitchFailed;
  if (!reachedApplication) {
    const std::vector<uint8_t> host = line.HostBytes();
    FUZZ_CHECK(!Contains(host, {'&', 'X', 'A', '\n'}), "Application command after a failed step");
    FUZZ_CHECK(!Contains(host, {0xF0, 0x7F, 0x64, 0x03}), "Application mode message after a failed step");
  }

  if (outcome != ReadoutOutcome::BootSwitchFailed) FUZZ_CHECK(r.info.size() == 7, "%zu info lines", r.info.size());
  const size_t parameterLines = reachedApplication ? 54 : 0;
  FUZZ_CHECK(r.parameters.size() == parameterLines, "%zu parameter lines", r.parameters.size());
  for (const std::string& l : r.parameters)
    FUZZ_CHECK(!IsListedParameterLine(l) || l.size() <= 32, "parameter line \"%s\"", l.c_str());

  const std::string logPath = LogFolder() + "/" + logName;
  if (outcome == ReadoutOutcome::Done) {
    const std::string tail = " " + std::to_string(r.values.identity.serialNumber) + ".txt";
    FUZZ_CHECK(logName.size() > tail.size() && logName.compare(logName.size() - tail.size(), tail.size(), tail) == 0,
               "log file \"%s\" for serial number %i", logName.c_str(), r.values.identity.serialNumber);
    FUZZ_CHECK(logName.find_first_of("\\/:*?\"<>|") == std::string::npos, "log file \"%s\"", logName.c_str());
    FUZZ_CHECK(ReadFile(logPath) == ExpectedLog(r), "log file \"%s\" differs from the lists", logName.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Fault fault = static_cast<Fault>(data[0] & 7);
  const int strikeAfter = (data[0] >> 3) * 2;

  VirtualClock clock;
  ReplyScript script(data + 1, size - 1);
  FaultingPeer peer(script, fault, strikeAfter);
  VirtualLine line(clock, &peer);
  line.AddName(kPortName);
  script.LimitPending(line);
  peer.Attach(line);
  VirtualLinkScope scope(clock, line);

  CollectingReadout readout;
  readout.comPort = kPort;
  readout.logFolder = fault == kNoLogFolder ? LogFolder() + "/missing" : LogFolder();
  readout.RunReadout();

  static const bool verbose = std::getenv("VELTRASK_FUZZ_VERBOSE") != nullptr;
  if (verbose) {
    // For looking into an input: what the press showed, and when it ended.
    std::fprintf(stderr, "fault %d after write %d, %llu ms, %zu wire events\n", static_cast<int>(fault), strikeAfter,
                 static_cast<unsigned long long>(clock.NowMs()), line.Wire().size());
    for (std::string status : readout.statuses) {
      for (size_t at = status.find('\n'); at != std::string::npos; at = status.find('\n', at + 2))
        status.replace(at, 1, "\\n");
      std::fprintf(stderr, "  | %s\n", status.c_str());
    }
  }
  CheckPress(readout, line, clock.NowMs(), fault == kNoLogFolder);
  if (readout.logFileName[0] != '\0') std::remove((LogFolder() + "/" + readout.logFileName).c_str());
  return 0;
}
