/*
 * Gives a test a folder of its own on disk for as long as an object lives, and lets it set file
 * times where age matters.
 */
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A fresh folder under the system's temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() : m_path(UniquePath()) { std::filesystem::create_directories(m_path); }
  ~TempFolder() {
    // With an error code a failed removal does not throw; an exception leaving a destructor would
    // end the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string Str() const { return m_path.string(); }

  std::string Read(const std::string& name) const {
    // Binary mode keeps line ends as they are on Windows. A missing file reads as "", so use
    // Exists to tell it from an empty one.
    std::ifstream in(m_path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(m_path / name); }

 private:
  static std::filesystem::path UniquePath() {
    std::random_device rd;
    return std::filesystem::temp_directory_path() / ("veltrask-test-" + std::to_string(rd()) + std::to_string(rd()));
  }

  std::filesystem::path m_path;
};

// Sets a file's modification (and access) time, to the second.
inline void SetModified(const std::filesystem::path& path, std::time_t t) {
#ifdef _WIN32
  _utimbuf times{t, t};
  _utime(path.string().c_str(), &times);
#else
  utimbuf times{t, t};
  utime(path.string().c_str(), &times);
#endif
}
