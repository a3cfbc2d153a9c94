// The argument loop that the verbs taking files (compare, report) share.
#include <cstdio>

#include "Commands.h"

namespace {

// `command` is "veltrask-cli" or "veltrask-cli VERB".
int PrintUsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", command.c_str(), message.c_str(),
               command.c_str());
  return kExitUsage;
}

}  // namespace

int UsageError(const std::string& message) { return PrintUsageError("veltrask-cli", message); }

int VerbUsageError(const char* verb, const std::string& message) {
  return PrintUsageError(std::string("veltrask-cli ") + verb, message);
}

// A returned value is the exit status to end with, after help or a usage error; nullopt lets the
// verb go on. Options and files may be mixed, and what was stored before an error stays stored.
std::optional<int> ParseFileVerbArguments(int argc, char** argv, const char* verb, const char* usage,
                                          const std::vector<VerbOption>& options, std::vector<std::string>& files) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return kExitDone;
    }
    const VerbOption* option = nullptr;
    for (const VerbOption& candidate : options)
      if (arg == candidate.name || (candidate.shortName != nullptr && arg == candidate.shortName)) option = &candidate;
    if (option != nullptr) {
      // The next argument is taken as the value whatever it looks like, so even "--help" is one
      // here. An empty value counts as missing.
      if (i + 1 >= argc || *argv[i + 1] == '\0') return VerbUsageError(verb, option->missing);
      *option->value = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return VerbUsageError(verb, "unknown argument '" + arg + "'");
    } else {
      // A lone "-" lands here as well, since the test above wants more than one character.
      files.push_back(arg);
    }
  }
  return std::nullopt;
}
