// fuzz_history: a log folder shared with others, filled with whatever names, files, folders,
// symbolic links and pipes they may put there, then a save with history and the history
// listing over it. Nothing outside the folder may be read or written: a log outside it (its
// serial number 999999) must never show among the read-outs, the folder beside it must keep
// every byte, no pipe may be opened (it would hang), and every file the listing names lies in
// the folder. The read-outs come oldest first, the present log last.
//
// Input: entries, each
//   kind     bits 0-1: 0 file, 1 folder, 2 symbolic link, 3 pipe
//            bits 2-3: where: the folder, history/, history/Orv L50 1001/, history/Orv S10 2002/
//            bits 4-5: a file's bytes: as given, or a log whose Volume row is the bytes given;
//                      a link's target: as given, the log outside, the folder outside, or
//                      "../../../outside/Orv L50 999999.txt"
//   length   of the name, then the name ('/' separates folders; "", "." and ".." are dropped)
//   length   of the data (two bytes, low first, at most 4096), then the data

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FileReplacement.h"
#include "FuzzCheck.h"
#include "History.h"

namespace fs = std::filesystem;

namespace {

std::string LogWithVolume(const std::string& serial, const std::string& volume) {
  std::string log =
      "Orv Monitor Configuration:\r\n\r\nType:                Orv L50\r\nName:                L Front\r\n";
  log += "Serial No.:          " + serial + "\r\nFPGA Ver.:           1.0\r\n\r\n\r\n\r\n\r\n";
  log += "Global parameters:\r\n \r\n";
  for (int row = 0; row < 49; ++row) {
    if (row == 16) log += " \r\nLocal parameters:\r\n \r\n";
    char label[32];
    std::snprintf(label, sizeof label, "%2d Row %d:", row, row);
    std::string line = label;
    line.resize(20, ' ');
    // Row 0's name is the log's; other names the parser takes as they stand.
    if (row == 0) line = " 0 Volume:           ";
    log += line + " " + (row == 0 ? volume : std::string("0")) + "\r\n";
  }
  return log;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry under `root` with its kind and bytes, links not followed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(root).string();
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status))
      entries[name] = "link " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status))
      entries[name] = "file " + ReadAll(it->path());
    else
      entries[name] = "other";
  }
  return entries;
}

// A fresh sandbox per input, under TMPDIR: the log folder and a folder beside it.
class Sandbox {
 public:
  Sandbox() : m_root(UniqueRoot()) {
    fs::create_directories(m_root / "logs");
    fs::create_directories(m_root / "outside" / "history" / "Orv L50 1001");
    std::ofstream(m_root / "outside" / "Orv L50 999999.txt", std::ios::binary) << LogWithVolume("999999", "1");
    std::ofstream(m_root / "outside" / "history" / "Orv L50 1001" / "2026-12-01T000000Z.txt", std::ios::binary)
        << LogWithVolume("999999", "2");
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  fs::path Logs() const { return m_root / "logs"; }
  fs::path Outside() const { return m_root / "outside"; }

 private:
  static fs::path UniqueRoot() {
    std::random_device random;
    return fs::temp_directory_path() / ("fuzz-history-" + std::to_string(random()) + std::to_string(getpid()));
  }

  fs::path m_root;
};

// The name given as folders inside the log folder: no way up, nothing absolute.
fs::path SafeRelative(const std::string& name) {
  fs::path path;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    for (char& c : part)
      if (c == '\0') c = '_';
    if (!part.empty() && part != "." && part != "..") path /= part;
    start = end + 1;
  }
  return path;
}

void Make(const Sandbox& box, uint8_t kind, const std::string& name, const std::string& data) {
  static const char* const kPlaces[] = {"", "history", "history/Orv L50 1001", "history/Orv S10 2002"};
  const fs::path relative = SafeRelative(name);
  if (relative.empty()) return;
  const fs::path path = box.Logs() / kPlaces[(kind >> 2) & 3] / relative;
  // Folders made one by one, and only real ones passed through: a link made earlier must not
  // take the harness itself outside.
  std::error_code ec;
  fs::path at = box.Logs();
  for (const fs::path& part : path.parent_path().lexically_relative(box.Logs())) {
    at /= part;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status))) return;
    if (!fs::exists(status) && !fs::create_directory(at, ec)) return;
  }
  if (fs::exists(fs::symlink_status(path, ec))) return;
  const int variant = (kind >> 4) & 3;
  switch (kind & 3) {
    case 0:
      std::ofstream(path, std::ios::binary) << (variant == 1 ? LogWithVolume("1001", data) : data);
      break;
    case 1:
      fs::create_directory(path, ec);
      break;
    case 2: {
      const std::string targets[] = {data, (box.Outside() / "Orv L50 999999.txt").string(), box.Outside().string(),
                                     "../../../outside/Orv L50 999999.txt"};
      fs::create_symlink(targets[variant], path, ec);
      break;
    }
    default:
      mkfifo(path.c_str(), 0666);
      break;
  }
}

bool Inside(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size() + 1, folder + "/") == 0 && path.find("/../") == std::string::npos;
}

// The path a message of the listing names: what stands before the last place of the first of
// `endings` that it holds (a name may hold an ending too).
std::string PathBefore(const std::string& message, std::initializer_list<const char*> endings) {
  for (const char* ending : endings) {
    const size_t at = message.rfind(ending);
    if (at != std::string::npos) return message.substr(0, at);
  }
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sandbox box;
  size_t at = 0;
  for (int entries = 0; entries < 24 && at + 4 <= size; ++entries) {
    const uint8_t kind = data[at++];
    const size_t nameLength = data[at++];
    if (at + nameLength + 2 > size) break;
    const std::string name(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    size_t dataLength = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
    at += 2;
    if (dataLength > 4096) dataLength = 4096;
    if (dataLength > size - at) dataLength = size - at;
    Make(box, kind, name, std::string(reinterpret_cast<const char*>(data + at), dataLength));
    at += dataLength;
  }
  const auto outsideBefore = Snapshot(box.Outside());
  const std::string folder = box.Logs().string();

  // A read-out's save with history into the folder.
  SaveOptions options;
  options.keepHistory = true;
  FileReplacement save(folder + "/Orv L50 1001.txt", options);
  if (save.Begin() && save.Write(LogWithVolume("1001", "90"))) save.Commit();
  FUZZ_CHECK(Snapshot(box.Outside()) == outsideBefore, "the save changed a file outside the folder");

  std::vector<std::string> monitors;
  std::string error;
  FUZZ_CHECK(HistoryMonitors(folder, monitors, error), "the folder cannot be listed: %s", error.c_str());
  for (const std::string& logName : monitors) {
    FUZZ_CHECK(logName.find('/') == std::string::npos, "monitor \"%s\"", logName.c_str());
    const MonitorHistory history = HistoryOf(folder, logName);
    for (const HistoryFile& file : history.files)
      FUZZ_CHECK(Inside(file.path, folder), "a file outside the folder: %s", file.path.c_str());
    for (const std::string& message : history.passedOver)
      FUZZ_CHECK(Inside(PathBefore(message, {": not a read-out of the history", ": not a regular file"}), folder),
                 "passed over outside the folder: %s", message.c_str());
    int64_t last = INT64_MIN;
    bool presentSeen = false;
    WalkHistory(
        history,
        [&](const HistoryStep& step) {
          FUZZ_CHECK(Inside(step.file.path, folder), "a read-out outside the folder: %s", step.file.path.c_str());
          FUZZ_CHECK(step.record.Serial() != "999999", "a log outside the folder was read: %s", step.file.path.c_str());
          FUZZ_CHECK(!presentSeen, "a read-out after the present log");
          if (!step.file.present) FUZZ_CHECK(step.file.utcSeconds >= last, "kept read-outs out of order");
          last = step.file.utcSeconds;
          presentSeen = step.file.present;
        },
        [&](const std::string& message) {
          // "<path>: <the parser's message>", which quotes the file's own bytes.
          bool known = false;
          for (const HistoryFile& file : history.files)
            known = known || message.compare(0, file.path.size() + 2, file.path + ": ") == 0;
          FUZZ_CHECK(known, "passed over a file not in the history: %s", message.c_str());
        });
    ReadoutRecord now;
    PreviousReadoutOf(folder, logName, now);
  }
  FUZZ_CHECK(Snapshot(box.Outside()) == outsideBefore, "the listing changed a file outside the folder");
  return 0;
}
