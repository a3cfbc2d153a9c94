// The compare verb: what differs between two log files, e.g. one monitor before and after a
// service.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConfigurationLog.h"
#include "ReadoutRecord.h"

namespace {

constexpr const char* kCompareUsage =
    "Usage: veltrask-cli compare OLD NEW\n"
    "\n"
    "Prints every info line and parameter row whose value differs between the log\n"
    "files OLD and NEW, in log order: label, old value -> new value; then the count\n"
    "of differences. When the two logs are of different monitors (other serial or\n"
    "type), the first line says so. A row that has no value (\"?\") in either log\n"
    "is no difference: such rows follow the count, under \"Not compared, no value on\n"
    "one side:\", their missing value shown as \"no value\".\n"
    "\n"
    "Exit status: 0 no differences, 1 differences, 2 bad arguments or a file that\n"
    "cannot be read or is not a log.\n";

std::string MonitorName(const ReadoutRecord& r) { return r.Type() + " " + r.Serial(); }

}  // namespace

int CompareCommand(int argc, char** argv) {
  std::vector<std::string> files;
  // A status here also covers --help, which has printed the usage and ends the command without any
  // file being read.
  if (const auto status = ParseFileVerbArguments(argc, argv, "compare", kCompareUsage, {}, files)) return *status;
  if (files.size() != 2) return VerbUsageError("compare", "two log files needed, OLD and NEW");

  // The index carries the meaning: 0 is OLD and 1 is NEW, and the calls below rely on that order
  // to show old value -> new value.
  ReadoutRecord records[2];
  for (int i = 0; i < 2; ++i) {
    std::string error;
    // Both logs must be read before anything goes to stdout, so a bad second file leaves no half
    // output.
    if (!ReadLogFile(files[static_cast<size_t>(i)], records[i], error)) {
      std::fprintf(stderr, "veltrask-cli compare: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  // This is only a notice: the comparison goes on, and the exit status does not depend on it.
  if (DifferentMonitors(records[0], records[1]))
    std::printf("Logs of two different monitors: %s (%s) and %s (%s)\n", MonitorName(records[0]).c_str(),
                files[0].c_str(), MonitorName(records[1]).c_str(), files[1].c_str());
  const std::vector<RecordDifference> differences = CompareRecords(records[0], records[1]);
  std::fputs(DifferenceTableText(differences, RowsWithoutValueIn(records[0], records[1])).c_str(), stdout);
  // Rows without a value are printed above but do not count, so logs that differ only in such rows
  // end with kExitDone.
  return differences.empty() ? kExitDone : kExitDifferences;
}
