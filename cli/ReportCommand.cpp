// The report verb: one HTML page of the set of monitors that a few log files describe.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConfigurationLog.h"
#include "FileReplacement.h"
#include "LocalTime.h"
#include "Report.h"
#include "TextFormat.h"

namespace {

// Parses the arguments, reads each log into a ReportMonitor in the order given, and builds the
// page in memory once all of them are read. Writing comes last, so a bad argument or an unreadable
// log ends the verb with no page written. Errors go to stderr and the closing line to stdout.
constexpr const char* kDefaultOutput = "veltrask-report.html";

constexpr const char* kReportUsage =
    "Usage: veltrask-cli report [--output FILE] LOG...\n"
    "\n"
    "Writes one self-contained HTML page of the monitors whose log files are given:\n"
    "a plan of the set-up, the set checks, the monitors and their parameters side by\n"
    "side.\n"
    "\n"
    "  --output FILE  the page to write (default: veltrask-report.html in the\n"
    "                 current folder)\n"
    "\n"
    "Exit status: 0 written, 2 bad arguments or a file that cannot be read or is not\n"
    "a log, 6 the page could not be written.\n";

// Gives an empty text when the time cannot be read; the report is still made then.
std::string ModificationTime(const std::string& path) {
  int64_t seconds = 0;
  if (!FileModificationTime(path, seconds)) return std::string();
  return LocalTimeText(static_cast<std::time_t>(seconds));
}

}  // namespace

int ReportCommand(int argc, char** argv) {
  std::string output = kDefaultOutput;
  std::vector<std::string> logs;
  // The option holds the address of output, so the default set above stands unless --output
  // replaces it.
  const std::vector<VerbOption> options = {{"--output", "-o", "--output needs a file name", &output}};
  // Tests whether there is a status, not its value: a status of 0 ends the verb too.
  if (const auto status = ParseFileVerbArguments(argc, argv, "report", kReportUsage, options, logs)) return *status;
  if (logs.empty()) return VerbUsageError("report", "no log file given");

  std::vector<ReportMonitor> monitors;
  for (const std::string& path : logs) {
    ReportMonitor m;
    std::string error;
    if (!ReadLogFile(path, m.member.record, error)) {
      std::fprintf(stderr, "veltrask-cli report: %s\n", error.c_str());
      return kExitUsage;
    }
    // A log holds no port: its monitor is named by position and serial.
    const ReadoutRecord& r = m.member.record;
    // Position "L Front" and serial "1234" give "L Front #1234"; without an identity the path
    // tells the monitors apart.
    m.member.label = r.IdentityRead() ? r.Position() + " #" + r.Serial() : path;
    m.sourceTime = ModificationTime(path);
    AddHistory(m, path);
    monitors.push_back(m);
  }

  const std::string html = BuildReport(monitors, ReportMadeText("veltrask-cli"));
  if (!WriteReportPage(output, html)) {
    std::fprintf(stderr, "veltrask-cli report: %s could not be written\n", output.c_str());
    return kExitLog;
  }
  std::printf("Report of %d monitor%s written to %s\n", static_cast<int>(monitors.size()),
              monitors.size() == 1 ? "" : "s", output.c_str());
  return kExitDone;
}
