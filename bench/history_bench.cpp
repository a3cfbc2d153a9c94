// Times `veltrask-cli history` over a generated log folder: MONITORS monitors, each with READOUTS
// read-outs (READOUTS - 1 kept in history and the present log), every tenth with another Volume.
// Reports wall time and peak resident memory of the listing of one monitor and of all, for each
// history length given, so that memory can be seen not to grow with it.
//
//   history-bench --cli PATH [--monitors N] [--readouts N[,N...]] [--folder DIR] [--runs N]
// The folder (default: a temp folder, removed afterwards) is made anew for each history length.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchLog.h"
#include "FileReplacement.h"
#include "Readout.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kStart = 1767225600;  // 2026-01-01T00:00:00Z

using bench::Log;

void Write(const fs::path& path, const std::string& text, int64_t modified) {
  std::ofstream(path, std::ios::binary) << text;
  const utimbuf times{static_cast<time_t>(modified), static_cast<time_t>(modified)};
  utime(path.c_str(), &times);
}

void MakeFolder(const fs::path& folder, int monitors, int readouts) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int m = 0; m < monitors; ++m) {
    const int serial = 3001 + m;
    const std::string name = "Orv L50 " + std::to_string(serial);
    const fs::path kept = folder / "history" / name;
    fs::create_directories(kept);
    for (int r = 0; r < readouts; ++r) {
      const int64_t t = kStart + static_cast<int64_t>(r) * 3600;
      const std::string text = Log(serial, 100 - (r / 10) % 50);
      if (r + 1 < readouts)
        Write(kept / HistoryFileName(t, 1), text, t);
      else
        Write(folder / (name + ".txt"), text, t);
    }
  }
}

struct Run {
  double ms;
  long maxRssKiB;
  int status;
};

Run RunCli(const std::string& cli, const std::vector<std::string>& args) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<const char*> argv = {cli.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(cli.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {ms, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  std::string cli;
  int monitors = 17;
  int runs = 3;
  std::vector<int> lengths = {1000};
  fs::path folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) break;
    ++i;
    if (arg == "--cli") {
      cli = value;
    } else if (arg == "--monitors") {
      monitors = std::atoi(value);
    } else if (arg == "--runs") {
      runs = std::atoi(value);
    } else if (arg == "--folder") {
      folder = value;
    } else if (arg == "--readouts") {
      lengths.clear();
      for (const char* p = value; *p != '\0';) {
        lengths.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
      }
    }
  }
  if (cli.empty() || monitors < 1 || lengths.empty()) {
    std::fprintf(stderr, "usage: history-bench --cli PATH [--monitors N] [--readouts N[,N...]] [--folder DIR]\n");
    return 2;
  }
  const bool ownFolder = folder.empty();
  if (ownFolder) folder = fs::temp_directory_path() / ("history-bench-" + std::to_string(getpid()));

  std::printf("| monitors x read-outs | listing | run | wall ms | max RSS KiB |\n|---|---|---|---|---|\n");
  for (const int readouts : lengths) {
    MakeFolder(folder, monitors, readouts);
    const std::string dir = folder.string();
    for (const bool all : {false, true}) {
      std::vector<std::string> args = {"history", "--dir", dir};
      if (!all) args.emplace_back("3001");
      for (int r = 1; r <= runs; ++r) {
        const Run run = RunCli(cli, args);
        if (run.status != 0) {
          std::fprintf(stderr, "history-bench: veltrask-cli exited %d\n", run.status);
          return 1;
        }
        std::printf("| %d x %d | %s | %d | %.0f | %ld |\n", monitors, readouts, all ? "all" : "one monitor", r, run.ms,
                    run.maxRssKiB);
      }
    }
  }
  if (ownFolder) fs::remove_all(folder);
  return 0;
}
