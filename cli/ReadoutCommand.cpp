// The read-out verb: reads out the monitor on one serial port, with the same sequence, texts and
// log file as the dialog program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Approval.h"
#include "ChildContract.h"
#include "Clock.h"
#include "Commands.h"
#include "ConsoleArguments.h"
#include "ConsoleReadout.h"
#include "EnsembleJson.h"
#include "EventReadout.h"
#include "NetworkFailure.h"
#include "PortList.h"
#include "PortNames.h"
#include "ReadoutDocument.h"
#include "SerialPort.h"
#include "Terminal.h"
#include "TextFormat.h"
#include "TracingSerialDevice.h"

namespace {

// VELTRASK_VERSION must expand to a string literal: the pointer is constexpr and is printed with
// %s.
constexpr const char* kVersion = VELTRASK_VERSION;

// Printed by fputs and not as a printf format, so a percent sign needs no doubling here. The exit
// statuses it lists are what scripts go by; a change to how `code` is chosen in ReadoutCommand has
// to be told here too.
constexpr const char* kUsage =
    "Usage: veltrask-cli [--port N] [--device ADDRESS] [--dir DIR]\n"
    "                    [--fast [--probe-ms N]] [--trace] [--json] [--quiet]\n"
    "                    [--no-history] [--approved APPROVED]\n"
    "       veltrask-cli --port N [--device ADDRESS] --port N [--device ADDRESS]...\n"
    "                    [options]\n"
    "       veltrask-cli --all [options]\n"
    "       veltrask-cli --set-file FILE [options]\n"
    "       veltrask-cli --list-ports [--json] [--port N --device PATH]\n"
    "       veltrask-cli compare OLD NEW\n"
    "       veltrask-cli report [--output FILE] LOG...\n"
    "       veltrask-cli history [--dir DIR] [--json] [SERIAL | LOG]\n"
    "       veltrask-cli approve [--dir DIR] --to APPROVED [SERIAL | LOG]...\n"
    "       veltrask-cli --help | --version\n"
    "\n"
    "Reads out the Orv monitor on serial port COM<N>: identity and parameters,\n"
    "printed on stdout and stored in the log file \"<model> <serial>.txt\". When that\n"
    "file is there from an earlier read-out, what has changed since is shown after\n"
    "the parameters, and the earlier file is kept in DIR/history/<model> <serial>/\n"
    "under its time in UTC (e.g. 2026-12-15T135607Z.txt); veltrask-cli history lists\n"
    "what is kept.\n"
    "\n"
    "  --port N       the port number, COM1 to COM9 (default 1); give it once per\n"
    "                 monitor to read out a set of monitors at once (a set also\n"
    "                 takes ports above COM9, each read out as COM1 on its device)\n"
    "  --device ADDRESS  what COM<N> stands for (default: /dev/ttyS<N-1>, on Windows\n"
    "                 COM<N>): a device (/dev/ttyUSB0, a /dev/serial/by-id/ name,\n"
    "                 COM3, or \\\\.\\COM12 for a port above COM9), or a port of a\n"
    "                 network serial server: rfc2217://HOST:PORT (the read-out sets\n"
    "                 the server's line to 19200 8N1) or tcp://HOST:PORT (raw TCP:\n"
    "                 the server's line must be set to 19200 8N1); an IPv6 host goes\n"
    "                 in brackets, tcp://[::1]:7000. In a set it follows the --port\n"
    "                 it belongs to. A port is read out by one read-out at a time:\n"
    "                 another read-out of it ends at once with status 3\n"
    "  --all          read out a set: every port --list-ports shows. Warning: this\n"
    "                 sends the monitor's mode messages to whatever is attached to\n"
    "                 each port. A port without a COM name is read out as COM1 on\n"
    "                 its device (its texts say COM1); the set names it by its\n"
    "                 device path\n"
    "  --set-file FILE  read out the set the set file names: a line per monitor,\n"
    "                 COM<N> ADDRESS [LABEL] (ADDRESS as --device takes it, LABEL\n"
    "                 the rest of the line), '#' comments, and optionally the lines\n"
    "                 log-folder FOLDER and approved FOLDER (relative to the file's\n"
    "                 folder; --dir and --approved win). A bad file is told line by\n"
    "                 line and nothing is sent to any port\n"
    "  --dir DIR      folder for the log file (default: the current folder)\n"
    "  --no-history   replace an earlier log file without keeping it in DIR/history/\n"
    "  --approved APPROVED  compare each monitor with its approved log in the folder\n"
    "                 APPROVED (matched by model and serial; see approve) and list\n"
    "                 what differs, what has no approved log and, for a set, the\n"
    "                 approved monitors not read out; differences exit with 1\n"
    "  --fast         end each read when its reply is complete: the same commands\n"
    "                 and log in about 8 s instead of 42 s, if the monitor ends its\n"
    "                 replies with their line end and answers a probe within the\n"
    "                 probe window\n"
    "  --probe-ms N   with --fast: how long a mode switch's probe waits for the\n"
    "                 monitor to start answering, 1 to 4000 ms (default 300); raise\n"
    "                 it for a slow adapter\n"
    "  --trace        log every byte written and read on stderr, with times in ms;\n"
    "                 with --fast also why each read ended\n"
    "  --json         print identity and parameters as one JSON document (for a set,\n"
    "                 one document with every monitor and the set's findings)\n"
    "  --quiet        no progress texts; only the final status on failure\n"
    "  --report FILE  a set: also write the HTML page of the set (as the report verb\n"
    "                 makes it) from the logs just stored\n"
    "  --list-ports   list the serial ports present, one a line: the COM name where\n"
    "                 one stands for the port, then the device (POSIX: those that\n"
    "                 can be opened now, so not one another program holds; those\n"
    "                 this user may not open are marked \"no permission\"); for a USB\n"
    "                 adapter its vendor and product id, maker, product and serial\n"
    "                 number, and on the next line its stable name\n"
    "                 (/dev/serial/by-id/..., else by-path), which stays the same\n"
    "                 when the kernel numbers the devices anew: give that to\n"
    "                 --device in scripts. With --json, the same as one document.\n"
    "                 Network serial servers cannot be discovered and are not listed\n"
    "  --report-events  progress as event lines on stderr (what a set read-out reads\n"
    "                 from the read-out of each monitor, which it runs as a child\n"
    "                 process)\n"
    "\n"
    "A set (several --port, --all or --set-file) reads out its monitors at the same\n"
    "time, each with its own log file in DIR (a second log of the same name gets the\n"
    "monitor's port behind its name), and then prints a summary, one row per\n"
    "monitor, and the set checks: global parameters that differ, positions claimed\n"
    "twice, firmware that differs within a model. Other read-out options go to every\n"
    "monitor's read-out. Ctrl-C stops every read-out and keeps no partial log.\n"
    "\n"
    "Exit status: 0 done, 1 a set read out but its checks found differences, or a\n"
    "read-out done that differs from its approved configuration, 2 bad arguments\n"
    "(compare, report, history, approve: or a file or folder that cannot be read;\n"
    "a bad set file), 3 port unusable, 4 mode switch failed, 5 parameter read-out\n"
    "failed, 6 log file not stored, 7 log file stored but incomplete (the identity\n"
    "was not read or rows have no value; a line after the final status says which\n"
    "and why), 130/143 a set stopped by SIGINT/SIGTERM. For a set that failed, the\n"
    "status of the first monitor given whose read-out failed (with --all a port\n"
    "where nothing answers is no failure); else 7 when a monitor's log is\n"
    "incomplete.\n"
    "\n"
    "veltrask-cli compare --help, report --help, history --help and approve --help\n"
    "describe the other verbs.\n";

}  // namespace

// Settles what needs no monitor first (bad arguments, help, version, the port list, the approved
// folder), then sets up the device factory and the fast mode, runs the read-out, and derives the
// exit status from its outcome, its missing values and its drift. Messages go to stderr and the
// result to stdout. The result is printed after a failed read-out too, with whatever the lists
// hold.
int ReadoutCommand(int argc, char** argv) {
  ReadoutArguments arguments;
  // An empty string means that the arguments were understood. argv + 1 needs an argc of at least
  // 1. A parse error is reported before help or version is looked at.
  const std::string error = ParseReadoutArguments(std::vector<std::string>(argv + 1, argv + argc), arguments);
  if (!error.empty()) return UsageError(error);
  if (arguments.help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (arguments.version) {
    std::printf("veltrask-cli %s\n", kVersion);
    return kExitDone;
  }
  const int port = arguments.port;
  const std::optional<PortAddress>& device = arguments.device;
  const std::string& approvedFolder = arguments.approved;
  const bool events = arguments.events;
  const bool json = arguments.json;
  const bool quiet = arguments.quiet;
  const bool trace = arguments.trace;

  // Returns before the approved folder is loaded and the factory is set, so those options have no
  // effect on a listing. A --device is handed on under its COM name, so that the list can name
  // that port; without one no name is passed.
  if (arguments.listPorts) {
    std::vector<NamedPort> named;
    if (device) named.push_back({ComPortName(port), *device});
    return ListPortsCommand(json, named);
  }
  // A folder that cannot be read is told before anything is sent to the monitor.
  std::optional<ApprovedFolder> approved;
  // From here on `approved` holding a value stands for "compare", and the later steps test that
  // and not the folder's text. The inner `error` is a new variable, as the outer one is const.
  if (!approvedFolder.empty()) {
    approved.emplace();
    std::string error;
    if (!LoadApprovedFolder(approvedFolder, *approved, error)) {
      std::fprintf(stderr, "veltrask-cli: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  // The factory has to be in place before RunReadout, which is what opens the port. `start` is
  // captured by value because the lambda is called after this block has ended; a reference would
  // dangle. Each device it makes gets the same start time, so a port opened again goes on counting
  // from the same zero.
  if (trace) {
    const uint64_t start = GetClock().NowMs();
    SetSerialDeviceFactory(
        [start](const PortAddress& address) {
          return std::make_unique<TracingSerialDevice>(DeviceOfKind(address), stderr, start, address.Text());
        },
        true);
  }

  // Set in both cases, on or off, and before the run it applies to.
  SetFastMode(arguments.fast);

  // The bar shares stderr with the trace, whose lines would break it up, and makes no sense in a
  // file or a pipe. An EventReadout takes neither this nor `quiet`: its constructor passes a fixed
  // true and false to ConsoleReadout in their place.
  const bool progressBar = !quiet && !trace && IsTerminal(stderr);
  std::unique_ptr<ConsoleReadout> owned =
      events ? std::make_unique<EventReadout>(stderr) : std::make_unique<ConsoleReadout>(stderr, quiet, progressBar);
  // Both kinds are driven through the base class from here on. `owned` must live until the
  // function returns: an EventReadout writes event lines still pending in its destructor.
  ConsoleReadout& readout = *owned;
  // The settings have to be complete before RunReadout starts. An empty `portAddress` means that
  // no --device was given.
  readout.comPort = port;
  readout.portAddress = device;
  readout.logFolder = arguments.folder;
  readout.keepLogHistory = arguments.keepLogHistory;
  readout.RunReadout();
  // Comes before the messages below, which go to the same stderr as the progress.
  readout.FinishProgress();

  const std::string portName = ComPortName(port);
  // Taken once the run is over; the missing values, the drift and the drift's text all work from
  // this one record.
  const ReadoutRecord record = RecordOfReadout(readout, portName);
  // A stored log without every value is said at the end, where a technician looks, and not in
  // the event stream a set reads (the set takes it from the document).
  const std::string missing = readout.Outcome() == ReadoutOutcome::Done ? MissingValuesText(record) : std::string();
  // `missing` is empty for any outcome but Done, so kExitIncomplete can replace a success and does
  // not hide a failure's own status.
  int code = missing.empty() ? ExitStatusOf(readout.Outcome()) : kExitIncomplete;
  std::optional<ApprovalDrift> drift;
  if (approved) {
    drift = DriftOfRecord(*approved, record);
    // Differences change the status of a complete read-out alone. One that is done, lacks a value
    // and also differs from its approved log ends with 7, not 1; a failed one keeps its failure's
    // status. The drift itself is still shown in each case.
    if (code == kExitDone && drift->Counts()) code = kExitDifferences;
  }
  // With --quiet the status texts were held back, so the last one is given here. The test is on
  // `code`, so an incomplete read-out and one with differences show it as well. The line end is
  // added where the text has none; the empty test also guards back().
  if (quiet && code != kExitDone) {
    const std::string& last = readout.LastStatus();
    std::fprintf(stderr, "%s%s", last.c_str(), !last.empty() && last.back() == '\n' ? "" : "\n");
  }
  if (!events && !missing.empty()) std::fprintf(stderr, "%s\n", UpperFirst(missing).c_str());
  // Without --device the address follows from the COM number, so the messages can name a device in
  // either case.
  const PortAddress address = device ? *device : PortAddress::OfComNumber(port);
  const std::string portPath = address.IsNetwork() ? address.Text() : address.DevicePath();
  // The path is added where it says more than the COM name: COM1 on /dev/ttyUSB0 is shown as "COM1
  // (/dev/ttyUSB0)".
  const std::string portShown = portPath == portName ? portName : portName + " (" + portPath + ")";
  // At most one of these three branches speaks, and the order matters: a port that could not be
  // locked or is in use gets its own reason, not the hints for a port that will not open.
  if (!readout.portLockFailure.empty()) {
    // A set shows it among the child's other lines: the member's status alone would not say why.
    std::fprintf(stderr, "veltrask-cli: %s cannot be locked against other read-outs: %s; nothing was sent\n",
                 portShown.c_str(), readout.portLockFailure.c_str());
  } else if (!events && readout.portInUse) {
    // The holder is not known in every case; the message then still says what kind of program has
    // the port.
    const std::string holder = readout.portHolder.empty() ? "another read-out" : readout.portHolder;
    std::fprintf(stderr, "veltrask-cli: %s is in use by %s; nothing was sent\n", portShown.c_str(), holder.c_str());
  } else if (!events && readout.Outcome() == ReadoutOutcome::BootSwitchFailed && !address.IsNetwork()) {
    // The port did not open: a Linux user outside the group of serial devices learns why, after
    // the status the read-out shows for any port that will not open. A device that is not there
    // (an adapter unplugged, or numbered anew by the kernel after a re-plug) gets the adapters
    // there are now by their stable names. Not in the event stream a set reads, which holds
    // event lines only.
    const std::string path = address.DevicePath();
    // Both hints are asked for and an empty one is skipped, so there may be none, one or two
    // lines. They need a device path, which is why network addresses are kept out by the condition
    // above.
    for (const std::string& hint : {PortPermissionHint(path), PortMissingHint(path)})
      if (!hint.empty()) std::fprintf(stderr, "veltrask-cli: %s\n", hint.c_str());
  }
  // A network port's failure has a cause the link's text cannot give: the address and what the
  // server or the network did. A set shows it among the child's other lines.
  if (code != kExitDone) {
    // An empty text means that no network failure was noted, as for a read-out that ends with
    // another status than kExitDone for a reason of its own.
    const std::string cause = LastNetworkFailure();
    if (!cause.empty()) std::fprintf(stderr, "veltrask-cli: %s\n", cause.c_str());
  }

  // `drift` is set just where `approved` is, so approved->path can be used here and in the text
  // branch. The document is built as an object first because a member has to be added to it before
  // it is printed.
  if (json && drift) {
    nlohmann::ordered_json document = DocumentOfReadout(readout, readout.LastStatus(), &readout.Changes());
    nlohmann::ordered_json against = {{"folder", JsonOfBytes(approved->path)}};
    // Kept in a variable on purpose: items() refers to the object it is called on, and a temporary
    // in the loop's head could be gone before the first pass.
    const nlohmann::ordered_json driftJson = ApprovalDriftJson(*drift);
    for (const auto& [key, value] : driftJson.items()) against[key] = value;
    // ordered_json keeps the order of insertion, so the folder leads the object and the drift's
    // members follow it.
    document["approved"] = std::move(against);
    std::fputs(DocumentText(document).c_str(), stdout);
  } else if (json) {
    std::fputs(ReadoutJson(readout, readout.LastStatus(), &readout.Changes()).c_str(), stdout);
  } else {
    const auto& info = readout.ListLines(ReadoutList::Info);
    const auto& parameters = readout.ListLines(ReadoutList::Parameters);
    // Lines go through %s, as a percent sign in one must not be read as a format. The blank line
    // after the first list is printed when both lists have lines, so a read-out that stopped early
    // leaves no stray gap.
    for (const std::string& line : info) std::printf("%s\n", line.c_str());
    if (!info.empty() && !parameters.empty()) std::printf("\n");
    for (const std::string& line : parameters) std::printf("%s\n", line.c_str());
    // Empty when there is nothing to tell. The text brings its own line ends, so none is added
    // here.
    const std::string changes = ChangesSinceLastReadoutText(readout.Changes());
    if (!changes.empty()) std::printf("\n%s", changes.c_str());
    if (drift) {
      std::printf("\nAgainst the approved configuration (%s):\n", approved->path.c_str());
      const std::string text = DriftText(*drift, record);
      std::fputs(text.empty() ? "not compared: the identity was not read\n" : text.c_str(), stdout);
    }
  }
  // Printing does not alter the status: it was settled above from the outcome, the missing values
  // and the drift.
  return code;
}
