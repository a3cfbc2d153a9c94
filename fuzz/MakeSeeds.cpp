// Builds the seed corpus of the fuzz targets from the replies of the simulated monitor: for
// each scenario file, one whole press on a virtual line with the simulator recorded as a
// reply script (fuzz_readout), and the distinct text and identity replies and parameter reply
// texts it gave (fuzz_reply_text, fuzz_identity, fuzz_parameter_format), and the log file it
// wrote (fuzz_log).
//
//   fuzz_make_seeds SCENARIO_DIR CORPUS_DIR     (replaces the five target folders in CORPUS_DIR)
//
// Each script is played back once more and must give the same status texts as the simulator
// did, unless a reply had to be cut to keep the seed small.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Clock.h"
#include "CollectingReadout.h"
#include "MonitorSimulator.h"
#include "ReplyScript.h"
#include "Scenario.h"
#include "SerialPort.h"
#include "VirtualLine.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxChunkBytes = 600;  // more than the longest read (515 bytes)
constexpr size_t kTextSeeds = 24;
constexpr size_t kParameterSeeds = 40;

// Passes writes to the simulator and keeps its replies, as script bytes and whole.
class RecordingPeer : public SerialPeer {
 public:
  explicit RecordingPeer(SerialPeer& inner) : m_inner(inner) {}
  std::vector<uint8_t> script;
  std::vector<std::vector<uint8_t>> replies;
  std::vector<std::string> commands;
  bool cut = false;

  std::vector<PeerChunk> Receive(const uint8_t* data, size_t length) override {
    std::vector<PeerChunk> reply = m_inner.Receive(data, length);
    const std::vector<uint8_t> encoded = ReplyScript::Encode(reply, kMaxChunkBytes);
    script.insert(script.end(), encoded.begin(), encoded.end());
    std::vector<uint8_t> whole;
    for (const PeerChunk& c : reply) {
      cut = cut || c.bytes.size() > kMaxChunkBytes || (c.delayMs % 20 != 0 && c.delayMs > 501);
      whole.insert(whole.end(), c.bytes.begin(), c.bytes.end());
    }
    replies.push_back(whole);
    commands.emplace_back(reinterpret_cast<const char*>(data), length);
    return reply;
  }

 private:
  SerialPeer& m_inner;
};

// One press against `peer`; a script peer is bounded as fuzz_readout bounds it.
// `log` receives the log file the press wrote, if any.
std::vector<std::string> Press(SerialPeer& peer, const std::string& logFolder, ReplyScript* script = nullptr,
                               std::string* log = nullptr) {
  VirtualClock clock;
  VirtualLine line(clock, &peer);
  line.AddName("COM3");
  if (script != nullptr) script->LimitPending(line);
  VirtualLinkScope scope(clock, line);
  CollectingReadout readout;
  readout.comPort = 3;
  readout.logFolder = logFolder;
  readout.RunReadout();
  if (readout.logFileName[0] != '\0') {
    const std::string path = logFolder + "/" + readout.logFileName;
    if (log != nullptr) {
      std::ifstream in(path, std::ios::binary);
      log->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
  }
  return readout.statuses;
}

void WriteSeed(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds SCENARIO_DIR CORPUS_DIR\n");
    return 2;
  }
  const fs::path scenarios = argv[1];
  const fs::path corpus = argv[2];
  char pattern[] = "/tmp/veltrask-seeds.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string logFolder = pattern;

  // Seeds of scenarios that no longer exist go too.
  for (const char* target : {"fuzz_readout", "fuzz_reply_text", "fuzz_identity", "fuzz_parameter_format", "fuzz_log"})
    fs::remove_all(corpus / target);

  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(scenarios))
    if (e.path().extension() == ".conf") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::set<std::vector<uint8_t>> textReplies, identityReplies;
  std::set<std::string> parameterTexts;
  int failures = 0;
  for (const fs::path& file : files) {
    Scenario scenario;
    std::string error;
    if (!LoadScenario(file.string(), scenario, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const std::string name = file.stem().string();
    MonitorSimulator monitor(scenario);
    RecordingPeer recorder(monitor);
    std::string log;
    const std::vector<std::string> statuses = Press(recorder, logFolder, nullptr, &log);
    if (!log.empty()) WriteSeed(corpus / "fuzz_log", name, Bytes(log));

    std::vector<uint8_t> seed = {0};  // no fault beside the monitor
    seed.insert(seed.end(), recorder.script.begin(), recorder.script.end());
    WriteSeed(corpus / "fuzz_readout", name, seed);
    ReplyScript script(seed.data() + 1, seed.size() - 1);
    const bool same = Press(script, logFolder, &script) == statuses;
    std::printf("%-20s %5zu bytes, %2zu writes, played back: %s\n", name.c_str(), seed.size(), recorder.replies.size(),
                same           ? "same"
                : recorder.cut ? "differs (replies cut)"
                               : "DIFFERS");
    if (!same && !recorder.cut) ++failures;

    for (size_t i = 0; i < recorder.replies.size(); ++i) {
      std::vector<uint8_t> reply = recorder.replies[i];
      if (reply.empty()) continue;
      if (reply[0] == 0xF0) {
        reply.resize(std::min<size_t>(reply.size(), 515));
        if (identityReplies.insert(reply).second)
          WriteSeed(corpus / "fuzz_identity", name + "-" + std::to_string(identityReplies.size()), reply);
        continue;
      }
      reply.resize(std::min<size_t>(reply.size(), 40));
      if (textReplies.size() < kTextSeeds && textReplies.insert(reply).second)
        WriteSeed(corpus / "fuzz_reply_text", name + "-" + std::to_string(textReplies.size()), reply);
      const std::string text = ExtractReplyText(reply.data(), reply.size());
      if (recorder.commands[i].rfind("&FE", 0) == 0 && parameterTexts.size() < kParameterSeeds &&
          parameterTexts.insert(text).second)
        WriteSeed(corpus / "fuzz_parameter_format", name + "-" + std::to_string(parameterTexts.size()), Bytes(text));
    }

    if (name == "healthy") {
      // The healthy press with each fault of the line or the disk, striking after write 6.
      for (uint8_t fault = 1; fault < 8; ++fault) {
        seed[0] = static_cast<uint8_t>(fault | (3 << 3));
        WriteSeed(corpus / "fuzz_readout", name + "-fault-" + std::to_string(fault), seed);
      }
    }
  }
  fs::remove_all(logFolder);
  return failures == 0 ? 0 : 1;
}
