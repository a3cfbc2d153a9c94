// veltrask-cli: reads out an Orv monitor on a serial port from a terminal, with the same
// sequence, texts and log file as the dialog program. Each verb has a file of its own and is
// dispatched here by its name in argv[1], as git does; with no verb (an option first) the
// read-out runs, as it always has.
#include "Commands.h"

int main(int argc, char** argv) {
  if (IsSetRequest(argc, argv)) return SetCommand(argc, argv);
  return ReadoutCommand(argc, argv);
}
