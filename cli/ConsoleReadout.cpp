#include "ConsoleReadout.h"

#include "Json.h"
#include "Names.h"
#include "TextFormat.h"

namespace {

constexpr const char* kRowStatus = "Please wait.\nReading ";
constexpr int kBarWidth = 30;

}  // namespace

ConsoleReadout::ConsoleReadout(std::FILE* statusOut, bool quiet, bool progressBar)
    : m_out(statusOut), m_quiet(quiet), m_progressBar(progressBar) {}

void ConsoleReadout::SetStatusText(const std::string& text) {
  m_lastStatus = text;
  const int row = m_row;
  m_row = -1;
  if (m_quiet) return;
  if (m_progressBar && row >= 0) {
    // One line that fills up, instead of 49 two-line texts.
    const int filled = row * kBarWidth / kParameterCount;
    const std::string prefix = kRowStatus;
    const std::string label = text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    std::fprintf(m_out, "\r\033[K[%s%s] %2d/%d %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), row + 1, kParameterCount,
                 label.c_str());
    m_progressOpen = true;
  } else {
    FinishProgress();
    std::fprintf(m_out, "%s%s", text.c_str(), !text.empty() && text.back() == '\n' ? "" : "\n");
  }
  std::fflush(m_out);
}

void ConsoleReadout::FinishProgress() {
  if (!m_progressOpen) return;
  std::fprintf(m_out, "\n");
  m_progressOpen = false;
}

void ConsoleReadout::BeforeLogStored() {
  const std::string path = m_logFolder.empty() ? std::string(m_szLogFileName) : m_logFolder + "/" + m_szLogFileName;
  m_changes = ChangesSinceLastReadoutOf(path, RecordOfReadout(*this, StringPrintf("COM%i", m_nComPort)));
  if (!m_changes.notALog.empty()) {
    FinishProgress();
    // Shown even with --quiet: a file is about to be replaced that held something else.
    std::fprintf(m_out, "The earlier file is not a log and is replaced: %s\n", m_changes.notALog.c_str());
    std::fflush(m_out);
  }
}

std::string ReadoutJson(const Readout& readout, const std::string& status, const ChangesSinceLastReadout* changes) {
  std::string json = "{\n";
  json += "  \"port\": " + JsonQuote(StringPrintf("COM%i", readout.m_nComPort)) + ",\n";
  json += "  \"status\": " + JsonQuote(status) + ",\n";
  const bool stored = readout.Outcome() == ReadoutOutcome::Done;
  json += "  \"logFile\": " + (stored ? JsonQuote(readout.m_szLogFileName) : std::string("null")) + ",\n";
  json += "  \"info\": [";
  for (int i = 0; i < kInfoLineCount; ++i) json += (i ? ", " : "") + JsonQuote(readout.m_strInfo[i]);
  json += "],\n";
  // The Type line is filled whenever the identity was read.
  if (readout.m_strInfo[0].empty()) {
    json += "  \"identity\": null,\n";
  } else {
    const int32_t model = readout.m_nModelCode;
    const int32_t position = readout.m_positionCode;
    json += "  \"identity\": {\n";
    json += StringPrintf("    \"serialNumber\": %i,\n", readout.m_nSerialNumber);
    json += StringPrintf("    \"modelCode\": %i,\n", model);
    json +=
        "    \"modelName\": " + (model < kModelNameCount ? JsonQuote(kModelNames[model]) : std::string("null")) + ",\n";
    json += StringPrintf("    \"positionCode\": %i,\n", position);
    json += "    \"positionName\": " +
            (position < kPositionNameCount ? JsonQuote(kPositionNames[position]) : std::string("null")) + ",\n";
    json += "    \"versions\": [";
    bool first = true;
    for (const VersionEntry& v : readout.m_versions) {
      if (v.kind == 0xFF) continue;
      json +=
          StringPrintf("%s{\"kind\": %d, \"major\": %d, \"minor\": %d}", first ? "" : ", ", v.kind, v.major, v.minor);
      first = false;
    }
    json += "]\n  },\n";
  }
  json += "  \"parameters\": [";
  bool any = false;
  for (int row = 0; row < kParameterCount; ++row) {
    if (!readout.m_parametersRead) break;
    const auto& value = readout.m_parameterValues[static_cast<size_t>(row)];
    json += StringPrintf("%s\n    {\"number\": %d, \"name\": %s, \"section\": \"%s\", \"value\": %s}", any ? "," : "",
                         row, JsonQuote(kParameterNames[row]).c_str(), row < 16 ? "Global" : "Local",
                         value ? StringPrintf("%i", *value).c_str() : "null");
    any = true;
  }
  json += any ? "\n  ],\n" : "],\n";
  json += "  \"changesSinceLastReadout\": ";
  if (changes == nullptr || !changes->earlierLog) return json + "null\n}\n";
  json += "[";
  for (size_t i = 0; i < changes->differences.size(); ++i) {
    const RecordDifference& d = changes->differences[i];
    json += (i ? ",\n    " : "\n    ") + std::string("{\"label\": ") + JsonQuote(d.label) +
            ", \"old\": " + JsonQuote(d.oldText) + ", \"new\": " + JsonQuote(d.newText) + "}";
  }
  return json + (changes->differences.empty() ? "]\n}\n" : "\n  ]\n}\n");
}
