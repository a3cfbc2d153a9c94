// The approve verb: copies logs into the approved folder, the configuration a later read-out is
// compared with (--approved); the approval each copy replaces stays in that folder's history.
#include <cstdio>
#include <string>
#include <vector>

#include "Approval.h"
#include "Commands.h"
#include "FileReplacement.h"

namespace {

constexpr const char* kApproveUsage =
    "Usage: veltrask-cli approve [--dir DIR] --to APPROVED [SERIAL | LOG]...\n"
    "\n"
    "Approves the configuration of monitors as it is now: copies their logs from DIR\n"
    "(every log there, or those of the serial numbers and log files named) into the\n"
    "approved folder APPROVED, made when missing. An approved log that is replaced\n"
    "is kept in APPROVED/history/<model> <serial>/, so that approvals have a history\n"
    "of their own (veltrask-cli history --dir APPROVED). A log equal to its approval\n"
    "is left as it is. A read-out or a set with --approved APPROVED then lists\n"
    "where each monitor differs from its approved log.\n"
    "\n"
    "  --dir DIR      the log folder (default: the current folder; a LOG with a\n"
    "                 folder names its own)\n"
    "  --to APPROVED  the approved folder\n"
    "\n"
    "Exit status: 0 approved, 2 bad arguments, a folder that cannot be read or a\n"
    "file that is not a log (nothing is copied then), 6 a copy that could not be\n"
    "written.\n";

}  // namespace

// Works in two stages, so that bad input is found before any copying: LogsToApprove turns the
// folder and selectors into a list of logs, then ApproveLogs copies them and gives the results
// printed here.
int ApproveCommand(int argc, char** argv) {
  std::string dir;
  std::string to;
  std::vector<std::string> selectors;
  // A status that is set ends the verb here; an empty one means that dir, to and selectors are
  // filled and the work goes on.
  if (const auto status = ParseFileVerbArguments(
          argc, argv, "approve", kApproveUsage,
          {{"--dir", nullptr, "--dir needs a folder", &dir}, {"--to", nullptr, "--to needs the approved folder", &to}},
          selectors))
    return *status;
  // Unlike --dir, which may stay empty for the current folder, --to has no default.
  if (to.empty()) return VerbUsageError("approve", "--to names the approved folder; it is needed");

  std::vector<std::string> logs;
  std::vector<std::string> problems;
  // All or nothing: one bad selector or log returns before ApproveLogs runs, after every problem
  // found has been printed.
  if (!LogsToApprove(dir, selectors, logs, problems)) {
    for (const std::string& problem : problems) std::fprintf(stderr, "veltrask-cli approve: %s\n", problem.c_str());
    return kExitUsage;
  }
  std::vector<ApprovalResult> results;
  // The result is held until the end, so that each log's outcome is printed even when the call
  // reports failure.
  const bool good = ApproveLogs(logs, to, results);
  for (const ApprovalResult& r : results) {
    // Keeps what follows the last separator of either kind: "approved/Orv L50 9000.txt" has it at
    // 8, so the name starts at 9. Without a separator, npos + 1 wraps to 0 and the whole string
    // stays.
    const std::string name = r.approved.substr(r.approved.find_last_of("/\\") + 1);
    switch (r.kind) {
      case ApprovalResult::Kind::New:
        std::printf("%s approved\n", name.c_str());
        break;
      case ApprovalResult::Kind::Replaced:
        std::printf("%s approved; the approval it replaces is kept in %s/%s/%s/\n", name.c_str(), to.c_str(),
                    kHistoryFolder, HistoryFolderName(name).c_str());
        break;
      case ApprovalResult::Kind::Unchanged:
        std::printf("%s approved already, unchanged\n", name.c_str());
        break;
      case ApprovalResult::Kind::Failed:
        // Failures go to stderr, which leaves only the approved logs on stdout.
        std::fprintf(stderr, "veltrask-cli approve: %s\n", r.error.c_str());
        break;
    }
  }
  return good ? kExitDone : kExitLog;
}
