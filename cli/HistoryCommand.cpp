// The history verb: every read-out of each monitor in a log folder, oldest first, with what
// changed from the one before; the files come from the saves' history (readout/History.h).
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "FileReplacement.h"
#include "History.h"
#include "LocalTime.h"
#include "ReadoutDocument.h"

namespace {

// The --help branch prints this with fputs, so a percent sign in it would come out as it stands.
// Other bad arguments go through VerbUsageError instead. The options and exit statuses told here
// have to be kept in step with HistoryCommand by hand.
constexpr const char* kHistoryUsage =
    "Usage: veltrask-cli history [--dir DIR] [--json] [SERIAL | LOG]\n"
    "\n"
    "Lists the read-outs of every monitor whose log or history is in DIR (or of the\n"
    "one monitor named by its serial number or its log file), oldest first: the date\n"
    "and time each log was stored (local time and its offset from UTC) and what\n"
    "changed from the read-out before it, e.g. \"Volume 100 -> 90\"; the present log\n"
    "comes last. A read-out keeps the log it replaces in\n"
    "DIR/history/<model> <serial>/, named by the time it was stored in UTC\n"
    "(2026-12-15T135607Z.txt); to go back to one, copy it over the log. A file\n"
    "there that is not a log is named on stderr and passed over.\n"
    "\n"
    "  --dir DIR  the log folder (default: the current folder; a LOG with a folder\n"
    "             names its own)\n"
    "  --json     print the history as one JSON document\n"
    "\n"
    "Exit status: 0 listed, 2 bad arguments, a folder that cannot be read or a\n"
    "monitor that has neither log nor history there.\n";

// Decides how the bare argument is looked up: one to eleven decimal digits are a serial number,
// anything else a log name. So "12345" is a serial number, while "12345.txt" or twelve digits name
// a log.
bool IsSerialNumber(const std::string& text) {
  return !text.empty() && text.size() <= 11 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The size test has to come first: for a shorter `text` the unsigned subtraction would wrap round
// and compare would throw on a position past the end.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A monitor's read-outs as text: the log's name, then a line per read-out.
void PrintText(const MonitorHistory& history) {
  std::printf("%s\n", history.logName.c_str());
  bool any = false;
  WalkHistory(
      history,
      [&](const HistoryStep& step) {
        any = true;
        const std::string when = LocalTimeText(static_cast<std::time_t>(step.file.utcSeconds));
        std::vector<std::string> lines;
        // The three fixed texts exclude each other, and rows without a value are added after them.
        // A step with nothing but such rows therefore reads "no changes" and then lists them.
        if (step.first)
          lines.emplace_back("first read-out");
        else if (step.notCompared)
          lines.emplace_back("not compared: no identity, the log before may be another monitor's");
        else if (step.differences.empty())
          lines.emplace_back("no changes");
        for (const RecordDifference& d : step.differences) lines.push_back(ShortDifferenceText(d));
        for (const RecordDifference& d : step.noValue) lines.push_back(ShortDifferenceText(d));
        // back() needs a line to be there. One is: either a fixed text was added above, or
        // `differences` was not empty and gave its own lines.
        if (step.file.present) lines.back() += "  (the present log)";
        // The time stands on the step's first line; the others get blanks of the same width, so
        // that the texts line up.
        for (size_t i = 0; i < lines.size(); ++i)
          std::printf("  %-26s  %s\n", i == 0 ? when.c_str() : "", lines[i].c_str());
      },
      [](const std::string& error) { std::fprintf(stderr, "veltrask-cli history: %s\n", error.c_str()); });
  if (!any) std::printf("  no read-out\n");
}

// A monitor's read-outs as a member of the document's "monitors", each read-out written as it is
// read, so that memory does not grow with the history.
void PrintJson(const MonitorHistory& history, bool last) {
  std::printf("    {\n      \"logFile\": %s,\n      \"readouts\": [",
              nlohmann::ordered_json(JsonOfBytes(history.logName)).dump(-1, ' ', true).c_str());
  // Puts the comma before each read-out but the first, as the walk does not tell beforehand which
  // step is the last.
  bool any = false;
  WalkHistory(
      history,
      [&](const HistoryStep& step) {
        nlohmann::ordered_json readout;
        readout["file"] = JsonOfBytes(step.file.path);
        readout["storedUtc"] = UtcTimeText(step.file.utcSeconds);
        readout["storedLocal"] = LocalTimeText(static_cast<std::time_t>(step.file.utcSeconds));
        readout["present"] = step.file.present;
        // Null means that there was nothing to compare with, an empty array that the comparison
        // found no change. A reader of the document can tell the two apart, so keep both.
        readout["changes"] = nullptr;
        if (!step.first && !step.notCompared) {
          readout["changes"] = nlohmann::ordered_json::array();
          for (const RecordDifference& d : step.differences) readout["changes"].push_back(d);
          // Rows without a value on one side are no change; listed apart where there are any.
          if (!step.noValue.empty()) readout["noValue"] = step.noValue;
        }
        std::printf("%s\n        %s", any ? "," : "", readout.dump(-1, ' ', true).c_str());
        any = true;
      },
      [](const std::string& error) { std::fprintf(stderr, "veltrask-cli history: %s\n", error.c_str()); });
  // The line break before the bracket is written where read-outs were printed; without one the
  // member reads "readouts": [].
  std::printf("%s]\n    }%s\n", any ? "\n      " : "", last ? "" : ",");
}

}  // namespace

// Arguments are parsed first, then the name is sorted into serial number or log, the folder's
// monitors are filtered by it, and each one's history is printed. Apart from --help, stdout gets
// nothing before the folder was read and the name found, so a failure leaves no half document
// there.
int HistoryCommand(int argc, char** argv) {
  std::string folder;
  std::string named;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHistoryUsage, stdout);
      return kExitDone;
    }
    if (arg == "--dir") {
      // An empty folder is refused because an empty `folder` stands for the current one further
      // down. The count is tested first, before argv[i + 1] is looked at.
      if (i + 1 >= argc || *argv[i + 1] == '\0') return VerbUsageError("history", "--dir needs a folder");
      folder = argv[++i];
    } else if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return VerbUsageError("history", "unknown argument '" + arg + "'");
    } else if (!named.empty() || arg.empty()) {
      // An empty argument cannot pass as a name: an empty `named` selects all monitors.
      return VerbUsageError("history", arg.empty() ? "an empty SERIAL or LOG" : "one SERIAL or LOG at most");
    } else {
      named = arg;
    }
  }

  // A LOG with a folder is looked up in that folder.
  std::string logName;
  if (!named.empty() && !IsSerialNumber(named)) {
    const size_t slash = named.find_last_of("/\\");
    if (slash != std::string::npos) {
      // A slash in first place is kept as the folder, since an empty one would mean the current
      // folder: "/A 1.txt" gives "/" and "A 1.txt", "logs/A 1.txt" gives "logs" and "A 1.txt".
      // This replaces a --dir, whichever came first.
      folder = slash == 0 ? named.substr(0, 1) : named.substr(0, slash);
      logName = named.substr(slash + 1);
    } else {
      logName = named;
    }
    // With the ending added `logName` is not empty for a LOG, even for "logs/". The choice below
    // relies on that: an empty `logName` beside a name means a serial number.
    if (!HasLogFileEnding(logName)) logName += kLogFileEnding;
  }

  std::vector<std::string> monitors;
  std::string error;
  if (!HistoryMonitors(folder, monitors, error)) {
    std::fprintf(stderr, "veltrask-cli history: %s\n", error.c_str());
    return kExitUsage;
  }
  std::vector<std::string> chosen;
  // The blank before the serial number keeps 123 from matching "X 9123.txt". Logs of several
  // models can share a serial number; all of them are chosen.
  for (const std::string& m : monitors)
    if (named.empty() || m == logName || (logName.empty() && EndsWith(m, " " + named + kLogFileEnding)))
      chosen.push_back(m);
  // Finding nothing is an error just where a name was given. A folder without monitors is listed
  // as empty, with kExitDone.
  if (!named.empty() && chosen.empty()) {
    std::fprintf(stderr, "veltrask-cli history: no log or history of %s in %s\n", named.c_str(),
                 folder.empty() ? "the current folder" : folder.c_str());
    return kExitUsage;
  }

  if (json) std::printf("{\n  \"monitors\": [%s", chosen.empty() ? "" : "\n");
  // Each history is fetched inside the loop, so one at a time is held. What was passed over goes
  // to stderr and does not disturb the document on stdout.
  for (size_t i = 0; i < chosen.size(); ++i) {
    const MonitorHistory history = HistoryOf(folder, chosen[i]);
    for (const std::string& message : history.passedOver)
      std::fprintf(stderr, "veltrask-cli history: %s\n", message.c_str());
    if (json) {
      PrintJson(history, i + 1 == chosen.size());
    } else {
      if (i > 0) std::printf("\n");
      PrintText(history);
    }
  }
  if (json) std::printf("%s]\n}\n", chosen.empty() ? "" : "  ");
  return kExitDone;
}
