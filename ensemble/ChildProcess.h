#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A child process of a set: a set runs each monitor's read-out in one (veltrask-cli), so that
// the process-wide port name, clock and device factory stay each monitor's own and a crash of
// one read-out cannot take the others with it. A child ends with the process that started it,
// however that one ends (Linux: the parent-death signal, which the child sets itself by
// TieToStartingProcess; Windows: a job object that kills its processes when its last handle
// closes). One file per platform defines it.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  // Starts args[0] with the arguments args[1..], its stdout written to the file outPath, its
  // stderr to a pipe for ReadError, stdin shared with this process (on Windows without a
  // console window of its own when this process has none). Null, with a text in `error`, when
  // it could not be started. Linux: the child is also ended when the thread that started it
  // ends, so start children from a thread that outlives them.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, const std::string& outPath,
                                             std::string& error);

  // Blocks until the child writes to its stderr; the number of bytes read, 0 once the child has
  // closed it (ended).
  virtual size_t ReadError(char* buffer, size_t size) = 0;
  // Ends the child at once; its ports are released by the system. Not while Wait runs.
  virtual void Terminate() = 0;
  // Waits for the child to end: its exit status, or 128 + the signal that ended it.
  virtual int Wait() = 0;
};

// Called first by a program that a set may start (veltrask-cli): when ChildProcess::Start
// started it, makes it end with that process (Linux). False when that process has ended
// already: the program then ends at once, with status 127.
bool TieToStartingProcess();

// The path of the running program, for starting it again.
std::string OwnProgramPath(const char* argv0);
