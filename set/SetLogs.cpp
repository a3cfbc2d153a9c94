/*
 * Gives a set a private folder for its logs while it runs, and names and places the finished logs.
 * Create clears leftovers, makes a randomly named folder, locks it and adds the numbered member
 * folders. A filled m_path means this object holds a locked folder, and Remove does nothing
 * without it.
 */
#include "SetLogs.h"

#include <cstring>
#include <filesystem>
#include <random>

#include "FileReplacement.h"
#include "Readout.h"
#include "RunLock.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

const char* const kSetWorkFolderPrefix = ".veltrask-set-";

namespace {

constexpr const char* kLockName = "lock";

}  // namespace

SetWorkFolder::SetWorkFolder() = default;

SetWorkFolder::~SetWorkFolder() { Remove(); }

void SetWorkFolder::ClearLeftovers(const std::string& folder) {
  std::error_code ec;
  // Collected first and removed afterwards, so the directory is not changed while the iterator
  // walks it.
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.compare(0, std::strlen(kSetWorkFolderPrefix), kSetWorkFolderPrefix) == 0 && it->is_directory(typeError) &&
        !it->is_symlink(typeError))
      found.push_back(it->path());
  }
  for (const fs::path& leftover : found) {
    // A running set holds its lock until it ends; a killed one held it until it died.
    if (RunLock::Take((leftover / kLockName).string()) == nullptr) {
      m_inUse.push_back(leftover.filename().string());
      continue;
    }
    fs::remove_all(leftover, ec);
    m_removed.push_back(leftover.filename().string());
  }
}

bool SetWorkFolder::Create(const std::string& folder, size_t members) {
  const fs::path base = folder.empty() ? fs::path(".") : fs::path(folder);
  ClearLeftovers(base.string());
  std::random_device random;
  std::error_code ec;
  // An existing name, a failed creation and a lost lock all lead to another name, up to 20 times.
  // Once m_path is set, ec is clear from the successful creation, which the code below relies on.
  for (int attempt = 0; attempt < 20 && m_path.empty(); ++attempt) {
    const fs::path candidate = base / StringPrintf("%s%08x", kSetWorkFolderPrefix, random());
    if (!fs::create_directory(candidate, ec)) continue;
    // Another run clearing leftovers may take a new folder's lock first; it then removes the
    // folder, and this run tries another name.
    m_lock = RunLock::Take((candidate / kLockName).string());
    if (m_lock) m_path = candidate.string();
  }
  // Stops at the first folder that fails; ec then makes Create remove the whole work folder and
  // return false.
  for (size_t i = 0; i < members && !m_path.empty() && !ec; ++i) fs::create_directory(MemberFolder(i), ec);
  if (m_path.empty() || ec) {
    Remove();
    return false;
  }
  return true;
}

void SetWorkFolder::Remove() {
  // Makes a second call harmless, such as the destructor's after Create failed or after an
  // explicit Remove.
  if (m_path.empty()) return;
  m_lock.reset();
  std::error_code ec;
  fs::remove_all(m_path, ec);
  m_path.clear();
}

std::string SetWorkFolder::MemberFolder(size_t i) const { return (fs::path(m_path) / std::to_string(i + 1)).string(); }

bool IsPlainFileName(const std::string& name) {
  // "logs/a.txt" has the file name "a.txt" and differs from it; "." and ".." equal their own file
  // names, so they need tests of their own.
  return !name.empty() && fs::path(name).filename().string() == name && name != "." && name != "..";
}

std::string DistinctLogName(const std::string& name, const std::string& monitorName,
                            const std::set<std::string>& taken) {
  const std::string tag = SafeFileName(monitorName);
  // Whatever follows the last ".txt" is dropped, and a name without it is kept whole: "a" and
  // "a.txt" both give the stem "a".
  const size_t dot = name.rfind(".txt");
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string candidate = stem + " (" + tag + ").txt";
  for (int n = 2; taken.count(candidate) != 0; ++n) candidate = stem + StringPrintf(" (%s %d).txt", tag.c_str(), n);
  return candidate;
}

bool PlaceLog(const std::string& from, const std::string& to, bool keepHistory) {
  SaveOptions options;
  options.keepHistory = keepHistory;
  return MoveIntoPlace(from, to, options, nullptr);
}
