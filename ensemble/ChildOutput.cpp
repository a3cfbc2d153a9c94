#include "ChildOutput.h"

#include <thread>

void ReadChildOutput(ChildProcess& child, size_t member, LineQueue& queue) {
  std::string pending;
  std::vector<std::string> lines;
  char buffer[4096];
  for (;;) {
    const size_t n = child.ReadError(buffer, sizeof buffer);
    if (n == 0) break;
    pending.append(buffer, n);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(pending.substr(start, nl - start));
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    }
    queue.PushLines(member, lines);
    pending.erase(0, start);
  }
  const auto now = std::chrono::steady_clock::now();
  if (!pending.empty()) queue.Push({member, LineQueue::Item::Kind::Line, pending, nullptr, now, now});
}

// A start may fail for a passing reason (an internal error seen once in about 130 starts under
// Wine; load or a virus scanner on Windows), so a failed one is tried once more.
std::unique_ptr<ChildProcess> StartChild(const ChildStart& start, const std::vector<std::string>& args,
                                         const std::string& outPath, std::string& error) {
  std::unique_ptr<ChildProcess> child;
  for (int attempt = 0; attempt < 2 && !child; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    error.clear();
    child = start(args, outPath, error);
  }
  return child;
}

// One member's thread: starts its read-out and reads its stderr until the read-out ends. Each
// member starts on a thread of its own, so that no start waits for another one's (64 starts one
// after another took most of a second on two busy cores); the child goes to the set's thread
// with the first item, which outlives this thread's use of it.
void StartAndRead(const ChildStart& start, const std::vector<std::string>& args, const std::string& outPath,
                  size_t member, LineQueue& queue, StartGate& gate) {
  gate.Wait();
  std::string error;
  const auto asked = std::chrono::steady_clock::now();
  std::unique_ptr<ChildProcess> child = StartChild(start, args, outPath, error);
  ChildProcess* started = child.get();
  queue.Push(
      {member, LineQueue::Item::Kind::Started, error, std::move(child), std::chrono::steady_clock::now(), asked});
  if (started != nullptr) ReadChildOutput(*started, member, queue);
  const auto now = std::chrono::steady_clock::now();
  queue.Push({member, LineQueue::Item::Kind::End, "", nullptr, now, now});
}
