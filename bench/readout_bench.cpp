// Times full read-outs of the simulated monitor over a real pseudo-terminal and compares them
// with the floor that the protocol's pauses and time-outs set for the scenario. The floor is
// found by running the same read-out against the same scenario in virtual time.
//
//   readout-bench --sim PATH --cli PATH [--scenario FILE] [--runs N] [--fast]
//   readout-bench --floor-only [--scenario FILE] [--fast]      prints the floor in ms
// With --fast the read-outs are fast ones (veltrask-cli --fast), and so is the floor: the pauses,
// the monitor's reply times and the two probe windows of a monitor that starts in Application
// mode.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Clock.h"
#include "ListKeepingReadout.h"
#include "MonitorSimulator.h"
#include "SerialPort.h"
#include "VirtualLine.h"

namespace {

class QuietReadout : public ListKeepingReadout {
 public:
  void SetStatusText(const std::string&) override {}
};

// Virtual milliseconds of one press against the scenario.
uint64_t FloorMs(const Scenario& scenario, const std::string& folder, bool fast) {
  FastMode mode;
  mode.on = fast;
  SetFastMode(mode);
  VirtualClock clock;
  MonitorSimulator monitor(scenario);
  VirtualLine line(clock, &monitor);
  line.AddName("COM1");
  VirtualLinkScope scope(clock, line);
  QuietReadout readout;
  readout.comPort = 1;
  readout.logFolder = folder;
  readout.RunReadout();
  SetFastMode(FastMode());
  return clock.NowMs();
}

struct Run {
  double wallMs;
  double cpuMs;
  long maxRssKiB;
  int exitCode;
};

pid_t StartSimulator(const std::string& sim, const std::string& scenario, std::string& pty) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<const char*> args = {sim.c_str()};
    if (!scenario.empty()) {
      args.push_back("--scenario");
      args.push_back(scenario.c_str());
    }
    args.push_back(nullptr);
    execv(sim.c_str(), const_cast<char* const*>(args.data()));
    _exit(127);
  }
  close(out[1]);
  pty.clear();
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') pty += c;
  close(out[0]);
  return pid;
}

Run RunOnce(const std::string& sim, const std::string& cli, const std::string& scenario, const std::string& folder,
            bool fast) {
  std::string pty;
  const pid_t simPid = StartSimulator(sim, scenario, pty);
  if (simPid < 0 || pty.empty()) {
    std::fprintf(stderr, "readout-bench: monitor-sim did not start\n");
    std::exit(1);
  }
  std::fflush(stdout);  // or the child's freopen writes the report's buffered lines a second time
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The read-out's lines are not the bench's output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execl(cli.c_str(), cli.c_str(), "--port", "1", "--device", pty.c_str(), "--dir", folder.c_str(), "--quiet",
          fast ? "--fast" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  kill(simPid, SIGTERM);
  waitpid(simPid, nullptr, 0);
  const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  return {std::chrono::duration<double, std::milli>(end - start).count(), cpu, usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  std::string sim, cli, scenarioPath;
  int runs = 3;
  bool floorOnly = false;
  bool fast = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--floor-only" || arg == "--fast") {
      (arg == "--fast" ? fast : floorOnly) = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    if (arg == "--sim")
      sim = argv[i + 1];
    else if (arg == "--cli")
      cli = argv[i + 1];
    else if (arg == "--scenario")
      scenarioPath = argv[i + 1];
    else if (arg == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (!floorOnly && (sim.empty() || cli.empty())) {
    std::fprintf(stderr,
                 "usage: readout-bench --sim PATH --cli PATH [--scenario FILE] [--runs N] [--fast]\n"
                 "       readout-bench --floor-only [--scenario FILE] [--fast]\n");
    return 2;
  }
  Scenario scenario;
  std::string error;
  if (!scenarioPath.empty() && !LoadScenario(scenarioPath, scenario, error)) {
    std::fprintf(stderr, "readout-bench: %s\n", error.c_str());
    return 2;
  }
  char folderTemplate[] = "/tmp/readout-bench.XXXXXX";
  const std::string folder = mkdtemp(folderTemplate);

  const uint64_t floor = FloorMs(scenario, folder, fast);
  if (floorOnly) {
    std::printf("%llu\n", static_cast<unsigned long long>(floor));
    std::filesystem::remove_all(folder);
    return 0;
  }
  std::printf("scenario: %s\n", scenarioPath.empty() ? "defaults" : scenarioPath.c_str());
  if (fast) {
    const uint64_t normal = FloorMs(scenario, folder, false);
    std::printf("fast read-outs; floor (pauses, replies, probe windows): %llu ms, normal floor %llu ms (%.1f x)\n\n",
                static_cast<unsigned long long>(floor), static_cast<unsigned long long>(normal),
                static_cast<double>(normal) / static_cast<double>(floor));
  } else {
    std::printf("floor (pauses and time-outs): %llu ms\n\n", static_cast<unsigned long long>(floor));
  }
  std::printf("run   wall ms   over floor   CPU ms   CPU/wall   max RSS KiB   exit\n");
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    const Run r = RunOnce(sim, cli, scenarioPath, folder, fast);
    results.push_back(r);
    std::printf("%3d  %8.0f   %8.2f %%  %7.1f   %6.3f %%   %11ld   %4d\n", i + 1, r.wallMs,
                (r.wallMs - static_cast<double>(floor)) * 100.0 / static_cast<double>(floor), r.cpuMs,
                r.cpuMs * 100.0 / r.wallMs, r.maxRssKiB, r.exitCode);
    std::fflush(stdout);
  }
  double worstOver = 0, worstCpu = 0, worstWall = 0;
  long worstRss = 0;
  bool allDone = true;
  for (const Run& r : results) {
    worstWall = std::max(worstWall, r.wallMs);
    worstOver = std::max(worstOver, (r.wallMs - static_cast<double>(floor)) * 100.0 / static_cast<double>(floor));
    worstCpu = std::max(worstCpu, r.cpuMs * 100.0 / r.wallMs);
    worstRss = std::max(worstRss, r.maxRssKiB);
    allDone = allDone && r.exitCode == 0;
  }
  std::printf(
      "\nworst: %.2f %% over floor (target < 1 %%), CPU %.3f %% of wall (target < 1 %%), "
      "max RSS %ld KiB (target < 8192 KiB), all runs done: %s\n",
      worstOver, worstCpu, worstRss, allDone ? "yes" : "no");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (fast) {
    // A fast read-out is some 50 exchanges of a few ms each over the floor, which the 1 % of a
    // normal one does not allow; its target is the time a technician waits.
    std::printf("fast: slowest run %.0f ms (target <= 10000 ms, aim <= 8000 ms), %.3f x the floor\n", worstWall,
                worstWall / static_cast<double>(floor));
    return worstWall <= 10000 && worstCpu < 1.0 && worstRss < 8192 && allDone ? 0 : 1;
  }
  return worstOver < 1.0 && worstCpu < 1.0 && worstRss < 8192 && allDone ? 0 : 1;
}
