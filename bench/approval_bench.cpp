// Times what a set file and an approved folder add to a set's run: reading a set file of
// MONITORS lines, loading an approved folder of MONITORS logs, and comparing MONITORS records
// with their approved logs (one Volume in ten changed, one monitor not approved). The records
// compared are in memory, as a set has them from its read-outs.
//
//   approval-bench [--monitors N] [--runs N]     (default 256 monitors, 5 runs)
// Prints each part's wall time per run and the total; the folder is a temp folder, removed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Approval.h"
#include "BenchLog.h"
#include "ConfigurationLog.h"
#include "EnsembleFile.h"
#include "Readout.h"

namespace fs = std::filesystem;

namespace {

using bench::Log;

double Ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  int monitors = 256;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--monitors") == 0) monitors = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("veltrask-approval-bench-" + std::to_string(rd()));
  fs::create_directories(folder / "approved");
  std::vector<ReadoutRecord> now(static_cast<size_t>(monitors));
  std::string setFile = "# a set of " + std::to_string(monitors) + " monitors\nlog-folder logs\napproved approved\n";
  for (int i = 0; i < monitors; ++i) {
    const int serial = 9000 + i;
    // The last monitor has no approval: it was swapped in.
    if (i + 1 < monitors)
      std::ofstream(folder / "approved" / ("Orv L50 " + std::to_string(serial) + ".txt"), std::ios::binary)
          << Log(serial, 100);
    std::string error;
    ParseLog(Log(serial, i % 10 == 0 ? 90 : 100), "now", now[static_cast<size_t>(i)], error);
    setFile += "COM" + std::to_string(i + 1) + "  rfc2217://rack-" + std::to_string(i / 16) +
               ".studio:" + std::to_string(7100 + i % 16) + "  Studio " + std::to_string(i / 16) + " monitor " +
               std::to_string(i % 16) + "\n";
  }
  std::ofstream(folder / "studio.set", std::ios::binary) << setFile;
  std::vector<const ReadoutRecord*> records;
  records.reserve(now.size());
  for (const ReadoutRecord& r : now) records.push_back(&r);

  std::printf("monitors %d\nrun   set file ms   approved folder ms   compare ms   total ms\n", monitors);
  for (int run = 1; run <= runs; ++run) {
    auto t = std::chrono::steady_clock::now();
    EnsembleFile file;
    std::vector<std::string> problems;
    const bool read = ReadEnsembleFile((folder / "studio.set").string(), file, problems);
    const double fileMs = Ms(t);
    t = std::chrono::steady_clock::now();
    ApprovedFolder approved;
    std::string error;
    const bool loaded = LoadApprovedFolder(file.ApprovedFolderPath(), approved, error);
    const double loadMs = Ms(t);
    t = std::chrono::steady_clock::now();
    const ApprovalAudit audit = AuditAgainstApproved(approved, records);
    const double compareMs = Ms(t);
    size_t changed = 0;
    for (const ApprovalDrift& d : audit.drifts) changed += d.state == ApprovalDrift::State::Changed ? 1 : 0;
    if (!read || !loaded || file.monitors.size() != static_cast<size_t>(monitors) ||
        approved.logs.size() != static_cast<size_t>(monitors - 1) ||
        changed != static_cast<size_t>((monitors + 9) / 10)) {
      std::fprintf(stderr, "approval-bench: unexpected result (%zu monitors, %zu approved, %zu changed)\n",
                   file.monitors.size(), approved.logs.size(), changed);
      fs::remove_all(folder);
      return 1;
    }
    std::printf("%3d   %11.2f   %18.2f   %10.2f   %8.2f\n", run, fileMs, loadMs, compareMs,
                fileMs + loadMs + compareMs);
  }
  fs::remove_all(folder);
  return 0;
}
