#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChildProcess.h"

// A set's children as they run: starting each read-out and reading its stderr, a line at a time,
// on a thread of its own, into the queue the set's thread takes them from.

// How a set starts a child read-out: ChildProcess::Start, or in tests a start that fails.
using ChildStart = std::function<std::unique_ptr<ChildProcess>(const std::vector<std::string>& args,
                                                               const std::string& outPath, std::string& error)>;

// Lines from the children's stderr, handed from their reader threads to the thread running the
// set; Wake ends a wait early.
class LineQueue {
 public:
  struct Item {
    enum class Kind { Line, Started, End };
    size_t member;
    Kind kind;
    std::string line;                     // Line: the line; Started: why it could not be started, when it could not
    std::unique_ptr<ChildProcess> child;  // Started: the child, null when it could not be started
    // When the reader thread had it (a busy set thread may take it later); Started: also when
    // the start was asked for.
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point asked = at;
  };
  void Push(Item item) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_items.push_back(std::move(item));
    }
    m_ready.notify_one();
  }
  // The lines of one read together: the set's thread wakes once for them.
  void PushLines(size_t member, std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const auto at = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (std::string& line : lines) m_items.push_back({member, Item::Kind::Line, std::move(line), nullptr, at, at});
    }
    lines.clear();
    m_ready.notify_one();
  }
  void Wake() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_woken = true;
    }
    m_ready.notify_one();
  }
  std::deque<Item> Take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait_for(lock, wait, [this] { return !m_items.empty() || m_woken; });
    m_woken = false;
    std::deque<Item> items;
    items.swap(m_items);
    return items;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Item> m_items;
  bool m_woken = false;
};

// Holds the members' threads until the set's thread has made all of them. Made one after
// another while the first ones started their read-outs, the set's thread competed with those
// starts for the cores: 256 threads took 11 s (normal) to 21 s (--fast) to begin on two busy
// cores, and the last member ended that much later. Made first, they begin at once.
class StartGate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return m_open; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
    }
    m_opened.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = false;
};

// Starts a child with `start`; a failed start is tried once more (see ChildOutput.cpp). Null with
// `error` when both failed.
std::unique_ptr<ChildProcess> StartChild(const ChildStart& start, const std::vector<std::string>& args,
                                         const std::string& outPath, std::string& error);

// Reads the child's stderr until it ends, each line (its CR dropped) an item of `member`.
void ReadChildOutput(ChildProcess& child, size_t member, LineQueue& queue);

// One member's thread: waits for `gate`, starts its read-out, hands the child over with a
// Started item (null when it could not be started, with why), reads its stderr, then ends with
// an End item.
void StartAndRead(const ChildStart& start, const std::vector<std::string>& args, const std::string& outPath,
                  size_t member, LineQueue& queue, StartGate& gate);
