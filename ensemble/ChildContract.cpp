/*
 * Builds the command lines for child read-outs, maps a read-out's outcome to its exit status, and
 * writes and parses the event lines that report progress. Each event is a fixed "@word " prefix
 * and a payload, and the parser tries the prefixes in turn until one holds a whole event. Writer
 * and parser share the step kind table and the mode names, so a change there alters both sides at
 * once. No state is kept between calls, so each line is parsed by itself.
 */
#include "ChildContract.h"

#include <cctype>

#include "Names.h"
#include "Readout.h"
#include "TextFormat.h"

namespace {

// In the order of StatusKind.
constexpr const char* kStatusKindNames[] = {"progress", "error", "done"};

// The text after `prefix` when `line` starts with it.
bool Payload(const std::string& line, const std::string& prefix, std::string& payload) {
  // A line shorter than the prefix compares unequal, so it needs no length check; payload keeps
  // its old value then.
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  payload = line.substr(prefix.size());
  return true;
}

// A mode as its event names it: its name in lower case ("boot").
std::string ModeEventName(MonitorMode mode) {
  std::string name = MonitorModeName(mode);
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Undoes StatusEventLine in one pass from the left, so an escaped backslash is used up before the
// character behind it is looked at: C:\\new gives C:\new, not a line end. A single backslash at
// the very end is kept as it is.
std::string Unescape(const std::string& payload) {
  std::string text;
  for (size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '\\' && i + 1 < payload.size()) {
      ++i;
      text += payload[i] == 'n' ? '\n' : payload[i];
    } else {
      text += payload[i];
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> ChildReadoutArguments(const std::string& program, int port,
                                               const std::optional<PortAddress>& device, const std::string& folder,
                                               const std::vector<std::string>& readoutOptions) {
  std::vector<std::string> args = {program, kPortOption, std::to_string(port)};
  // Without an address the option is left out altogether, not passed with an empty value.
  if (device) args.insert(args.end(), {kDeviceOption, device->Text()});
  args.insert(args.end(), {kDirOption, folder, kJsonOption, kEventsOption});
  args.insert(args.end(), readoutOptions.begin(), readoutOptions.end());
  return args;
}

std::vector<std::string> OptionsCheckArguments(const std::string& program,
                                               const std::vector<std::string>& readoutOptions) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), readoutOptions.begin(), readoutOptions.end());
  args.emplace_back(kHelpOption);
  return args;
}

int ExitStatusOf(ReadoutOutcome outcome) {
  // Several outcomes share a status, so the outcome cannot be told back from the status alone.
  switch (outcome) {
    case ReadoutOutcome::Done:
      return kExitDone;
    case ReadoutOutcome::BadPortNumber:
    case ReadoutOutcome::BootSwitchFailed:
      return kExitPort;
    case ReadoutOutcome::TestSwitchFailed:
    case ReadoutOutcome::ApplicationSwitchFailed:
      return kExitModeSwitch;
    case ReadoutOutcome::ParametersFailed:
      return kExitParameters;
    case ReadoutOutcome::LogNotSaved:
      return kExitLog;
  }
  return kExitParameters;  // not reached: every outcome has its case
}

bool EndedFromOutside(int exitStatus) { return !ReadoutEndedByItself(exitStatus); }

std::string StepEventLine(const ReadoutStatus& status) {
  // The enum value is the index into the name table, and ParseReadoutEvent casts the index back,
  // so both orders must stay equal.
  std::string line = std::string("@step ") + kStatusKindNames[static_cast<int>(status.kind)];
  // The blank is written even for an empty step, and the parser relies on it to accept a progress
  // line.
  if (status.kind == StatusKind::Progress) line += " " + status.step;
  return line;
}

std::string StatusEventLine(const std::string& text) {
  std::string line = "@status ";
  for (char c : text) {
    // Backslashes are escaped as well as line ends, otherwise a backslash followed by n in the
    // text would come back as a line end.
    if (c == '\n')
      line += "\\n";
    else if (c == '\\')
      line += "\\\\";
    else
      line += c;
  }
  return line;
}

std::string PositionEventLine(int32_t positionCode) { return "@position " + PositionText(positionCode); }

std::string LogNameEventLine(const std::string& name) { return "@log " + name; }

std::string RowEventLine(int row) { return "@row " + std::to_string(row); }

std::string ModeEventLine(MonitorMode mode) { return "@mode " + ModeEventName(mode); }

ReadoutEvent ParseReadoutEvent(const std::string& line) {
  ReadoutEvent event;
  std::string payload;
  if (Payload(line, "@step ", payload)) {
    const size_t blank = payload.find(' ');
    // Only the first blank splits, so a step may contain blanks itself; with no blank, find gives
    // npos and the whole payload is the name.
    const std::string name = payload.substr(0, blank);
    for (int i = 0; i < 3; ++i) {
      const auto kind = static_cast<StatusKind>(i);
      // Only progress names a step, and it always does.
      if (name != kStatusKindNames[i] || (kind == StatusKind::Progress) != (blank != std::string::npos)) continue;
      event.kind = ReadoutEvent::Kind::Step;
      event.statusKind = kind;
      if (blank != std::string::npos) event.text = payload.substr(blank + 1);
      return event;
    }
  }
  if (Payload(line, "@status ", payload)) {
    event.kind = ReadoutEvent::Kind::Status;
    event.text = Unescape(payload);
    return event;
  }
  if (Payload(line, "@position ", payload) && !payload.empty()) {
    event.kind = ReadoutEvent::Kind::Position;
    event.text = payload;
    return event;
  }
  // A name with a line end or a folder in it is no log name the read-out gives.
  if (Payload(line, "@log ", payload) && !payload.empty() && payload.find_first_of("/\\\r") == std::string::npos) {
    event.kind = ReadoutEvent::Kind::LogName;
    event.text = payload;
    return event;
  }
  int32_t row = 0;
  // The length limit turns down padded numbers such as 007. A text like -1 fits in two characters,
  // hence the check against zero as well.
  if (Payload(line, "@row ", payload) && payload.size() <= 2 && ParseWholeNumber(payload, row) && row >= 0 &&
      row < kParameterCount) {
    event.kind = ReadoutEvent::Kind::Row;
    event.row = row;
    return event;
  }
  if (Payload(line, "@mode ", payload)) {
    for (MonitorMode mode : kMonitorModes) {
      if (payload != ModeEventName(mode)) continue;
      event.kind = ReadoutEvent::Kind::Mode;
      event.mode = mode;
      return event;
    }
  }
  // Lines whose prefix matched but whose payload was refused end here too, with kind still at its
  // default, Other.
  event.text = line;
  return event;
}
