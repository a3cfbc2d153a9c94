#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A child process of veltrask-cli: a set read-out runs each monitor's read-out in one, so that
// the process-wide port name, clock and device factory stay each monitor's own and a crash of
// one read-out cannot take the others with it. One file per platform defines it.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  // Starts args[0] with the arguments args[1..], its stdout written to the file outPath, its
  // stderr to a pipe for ReadError, stdin shared with this process. Null, with a text in
  // `error`, when it could not be started.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, const std::string& outPath,
                                             std::string& error);

  // Blocks until the child writes to its stderr; the number of bytes read, 0 once the child has
  // closed it (ended).
  virtual size_t ReadError(char* buffer, size_t size) = 0;
  // Ends the child at once; its ports are released by the system.
  virtual void Terminate() = 0;
  // Waits for the child to end: its exit status, or 128 + the signal that ended it.
  virtual int Wait() = 0;
};

// The path of the running program, for starting it again.
std::string OwnProgramPath(const char* argv0);

// Takes SIGINT and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break and close events) from
// now on as a request to stop, instead of ending the process.
void InstallStopRequestHandler();
// The exit status a stop request asks for (130 for an interrupt, 143 for a termination), 0 while
// none came.
int StopRequestStatus();
