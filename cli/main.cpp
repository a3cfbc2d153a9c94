// veltrask-cli: reads out an Orv monitor on a serial port from a terminal, with the same
// sequence, texts and log file as the dialog program. Each verb has a file of its own and is
// dispatched here by its name in argv[1], as git does; with no verb (an option first) the
// read-out runs, as it always has.
#include <cstring>

#include "ChildProcess.h"
#include "Commands.h"
#include "ConsoleArguments.h"

int main(int argc, char** argv) {
  // A set's read-out ends with its set.
  if (!TieToStartingProcess()) return 127;
  // Each verb sees its own arguments from argv[1] on, as if it were the program.
  if (argc > 1 && std::strcmp(argv[1], "compare") == 0) return CompareCommand(argc - 1, argv + 1);
  if (argc > 1 && std::strcmp(argv[1], "report") == 0) return ReportCommand(argc - 1, argv + 1);
  if (argc > 1 && std::strcmp(argv[1], "history") == 0) return HistoryCommand(argc - 1, argv + 1);
  if (argc > 1 && std::strcmp(argv[1], "approve") == 0) return ApproveCommand(argc - 1, argv + 1);
  if (IsEnsembleRequest(argc, argv)) return EnsembleCommand(argc, argv);
  return ReadoutCommand(argc, argv);
}
