/*
 * Turns the plain text description of a monitor set into structures and back. Reading passes the
 * file's bytes to ParseEnsembleFileText, which refuses lines that are too long or not plain UTF-8
 * and sorts the rest by their first word into comments, folders and monitors. Problems are
 * collected rather than ending the parse, so one pass can name several bad lines. Writing goes
 * from monitors to an EnsembleFile, to aligned text, and through FileReplacement to disk. Folders
 * are held as written and resolved against the set file's path only when asked for.
 */
#include "EnsembleFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FileReplacement.h"
#include "PortAddress.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kLogFolderWord[] = "log-folder";
constexpr const char kApprovedWord[] = "approved";

// What a line may be, for the message about one that is none of it.
constexpr const char kLineKinds[] =
    "a line is a monitor (COM<N> ADDRESS [LABEL]), log-folder FOLDER or approved FOLDER";

// An absolute folder, or any folder when the set has no path, comes back as written. A set file
// named without a folder has an empty parent, so its folders stay relative to the working
// directory. For sets/a.txt, the folder logs becomes logs inside sets.
std::string ResolveAgainst(const std::string& setFile, const std::string& folder) {
  if (folder.empty()) return folder;
  const fs::path written = fs::u8path(folder);
  if (written.is_absolute() || setFile.empty()) return folder;
  const fs::path base = fs::u8path(setFile).parent_path();
  return base.empty() ? folder : (base / written).u8string();
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte no sequence starts with.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The first word of `text` from `at` (blanks before it passed over); `at` moves behind it.
std::string NextWord(const std::string& text, size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  const size_t start = at;
  while (at < text.size() && !IsBlank(text[at])) ++at;
  return text.substr(start, at - start);
}

std::string Rest(const std::string& text, size_t at) { return TrimRight(TrimLeft(text.substr(at))); }

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

}  // namespace

std::string EnsembleFile::LogFolderPath() const { return ResolveAgainst(path, logFolder); }
std::string EnsembleFile::ApprovedFolderPath() const { return ResolveAgainst(path, approvedFolder); }

bool IsPlainUtf8Text(const std::string& text, size_t* at) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = SequenceLength(lead);
    // The length test keeps the reads of the following bytes, here and in the checks below, inside
    // the text; a sequence cut off by the end is bad.
    bool good = length != 0 && i + length <= text.size();
    for (size_t k = 1; good && k < length; ++k) good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (good && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // Overlong forms and the UTF-16 surrogates are no text.
      good = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
    }
    if (good && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // F0 followed by less than 0x90 is an overlong form; F4 followed by 0x90 or more lies past
      // the last code point, as F4 90 80 80 would be U+110000.
      good = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    // Control characters: C0 but tab, DEL, and C1 (U+0080 to U+009F).
    if (good && length == 1) good = (lead >= 0x20 || lead == '\t') && lead != 0x7F;
    if (good && length == 2) good = !(lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (!good) {
      // The offset is where the sequence starts, not the byte within it that fails: an 'a'
      // followed by a lone 0xC3 gives 1.
      if (at != nullptr) *at = i;
      return false;
    }
    i += length;
  }
  return true;
}

bool ParseEnsembleFileText(const std::string& text, const std::string& name, EnsembleFile& file,
                           std::vector<std::string>& problems) {
  file = EnsembleFile();
  file.path = name;
  const size_t problemsBefore = problems.size();
  const auto problem = [&](int line, const std::string& what) {
    problems.push_back(name + ":" + std::to_string(line) + ": " + what);
  };
  if (text.empty()) {
    problems.push_back(name + ": empty file, not a set file");
    return false;
  }
  std::map<std::string, int> comNames;   // name -> its line
  std::map<std::string, int> addresses;  // address text -> its line
  int logFolderLine = 0;
  int approvedLine = 0;
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int number = 0;
  while (start < text.size()) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxEnsembleFileLine) {
      problem(number, "line longer than " + std::to_string(kMaxEnsembleFileLine) + " bytes");
      continue;
    }
    size_t bad = 0;
    if (!IsPlainUtf8Text(line, &bad)) {
      // %zu is not in every Windows C runtime's printf.
      problem(number,
              StringPrintf("byte 0x%02X at column ", static_cast<unsigned>(static_cast<unsigned char>(line[bad]))) +
                  std::to_string(bad + 1) + " is not text (UTF-8 without control characters)");
      continue;
    }
    size_t at = 0;
    const std::string word = NextWord(line, at);
    if (word.empty() || word[0] == '#') continue;
    if (word == kLogFolderWord || word == kApprovedWord) {
      const bool log = word == kLogFolderWord;
      int& seen = log ? logFolderLine : approvedLine;
      const std::string folder = Rest(line, at);
      if (folder.empty())
        problem(number, word + " needs a folder");
      else if (seen != 0)
        problem(number, word + " is given twice (first on line " + std::to_string(seen) + ")");
      else
        (log ? file.logFolder : file.approvedFolder) = folder;
      // Set even when the folder was absent, so a second line with the keyword is reported as a
      // repeat. The first line's number stays, and a later folder does not replace an earlier one.
      if (seen == 0) seen = number;
      continue;
    }
    const std::string comName = Upper(word);
    const int port = ComPortNumber(comName);
    // The name must be exactly what ComPortName writes for its number. With one spelling per port,
    // comparing names as text is enough to find a port given twice.
    if (port <= 0 || comName != ComPortName(port)) {
      problem(number, "unknown word '" + word + "' (" + kLineKinds + ")");
      continue;
    }
    EnsembleFileEntry entry;
    entry.comName = comName;
    entry.line = number;
    const std::string addressText = NextWord(line, at);
    entry.label = Rest(line, at);
    bool good = true;
    if (addressText.empty()) {
      problem(number, comName + " needs an address, as --device takes it");
      good = false;
    } else {
      PortAddress address;
      std::string error;
      if (PortAddress::Parse(addressText, address, error)) {
        // Kept in the form Text gives, so two spellings that parse to the same text count as one
        // address.
        entry.address = address.Text();
        const auto [it, fresh] = addresses.emplace(entry.address, number);
        if (!fresh) {
          problem(number, "the address " + entry.address + " is given twice (first on line " +
                              std::to_string(it->second) + ")");
          good = false;
        }
      } else {
        problem(number, error);
        good = false;
      }
    }
    // Done for a line with a bad address too, so that a later line with the same COM name is still
    // reported; one line can thus add two problems.
    const auto [it, fresh] = comNames.emplace(comName, number);
    if (!fresh) {
      problem(number, comName + " is given twice (first on line " + std::to_string(it->second) + ")");
      good = false;
    }
    if (good) file.monitors.push_back(std::move(entry));
  }
  // Only when nothing else was wrong: a file whose one monitor line is bad already has that line's
  // problem.
  if (problems.size() == problemsBefore && file.monitors.empty())
    problems.push_back(name + ": no monitor in the file (" + kLineKinds + ")");
  return problems.size() == problemsBefore;
}

bool ReadEnsembleFile(const std::string& path, EnsembleFile& file, std::vector<std::string>& problems) {
  file = EnsembleFile();
  file.path = path;
  std::error_code ec;
  const fs::path p = fs::u8path(path);
  if (fs::is_directory(p, ec)) {
    problems.push_back(path + ": is a folder, not a set file");
    return false;
  }
  // Cleared first, because the stream need not set errno when it fails; an old value would give a
  // wrong reason.
  errno = 0;
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    problems.push_back(path + ": cannot be read (" + (errno != 0 ? std::strerror(errno) : "cannot open") + ")");
    return false;
  }
  std::string text;
  char buffer[65536];
  // The last, partly filled read fails but still has bytes, and gcount keeps them: 70000 bytes
  // come as 65536 and then 4464, and the next read gives 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxEnsembleFileBytes) {
      problems.push_back(path + ": more than " + std::to_string(kMaxEnsembleFileBytes) +
                         " bytes, too large for a set file");
      return false;
    }
  }
  // The loop ends alike at the end of the file and on a failed read; bad() tells them apart, so
  // that a cut-off text is not parsed as a whole set.
  if (in.bad()) {
    problems.push_back(path + ": cannot be read (read error)");
    return false;
  }
  return ParseEnsembleFileText(text, path, file, problems);
}

std::string EnsembleFileLineText(const std::string& text) {
  std::string out = text;
  // The cast matters where char is signed: without it the bytes of UTF-8 characters would be
  // negative, so below 0x20, and turn into blanks.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return TrimRight(TrimLeft(out));
}

std::string EnsembleFileText(const EnsembleFile& file) {
  std::string text = "# veltrask set file: COM<N> ADDRESS [LABEL] a line; '#' starts a comment\n";
  if (!file.logFolder.empty()) text += std::string(kLogFolderWord) + " " + EnsembleFileLineText(file.logFolder) + "\n";
  if (!file.approvedFolder.empty())
    text += std::string(kApprovedWord) + " " + EnsembleFileLineText(file.approvedFolder) + "\n";
  if (!file.logFolder.empty() || !file.approvedFolder.empty()) text += "\n";
  size_t nameWidth = 0;
  size_t addressWidth = 0;
  for (const EnsembleFileEntry& e : file.monitors) {
    nameWidth = std::max(nameWidth, e.comName.size());
    addressWidth = std::max(addressWidth, e.address.size());
  }
  for (const EnsembleFileEntry& e : file.monitors) {
    const std::string label = EnsembleFileLineText(e.label);
    // Two blanks follow the widest entry: with COM1 and COM10 the width is 5, so COM1 gets 3
    // blanks and COM10 gets 2. Widths count bytes.
    std::string line = e.comName + std::string(nameWidth - e.comName.size() + 2, ' ') + e.address;
    if (!label.empty()) line += std::string(addressWidth - e.address.size() + 2, ' ') + label;
    text += line + "\n";
  }
  return text;
}

bool SaveEnsembleFile(const std::string& path, const EnsembleFile& file, std::string& error) {
  FileReplacement replacement(path);
  // Each step runs only if the one before succeeded, so Commit never follows a failed write.
  // `error` is left as it was on success.
  if (replacement.Begin() && replacement.Write(EnsembleFileText(file)) && replacement.Commit()) return true;
  error = "the set file " + path + " could not be written";
  return false;
}

std::vector<EnsembleMonitor> MonitorsOfEnsembleFile(const EnsembleFile& file) {
  std::vector<EnsembleMonitor> monitors;
  monitors.reserve(file.monitors.size());
  for (const EnsembleFileEntry& e : file.monitors) {
    EnsembleMonitor m;
    m.name = e.comName;
    m.port = ComPortNumber(e.comName);
    // The parser took the address already; one that does not parse (an entry made otherwise)
    // is taken as a device path, as --device takes what is no URL.
    PortAddress address;
    std::string error;
    m.device = PortAddress::Parse(e.address, address, error) ? address : PortAddress::OfDevice(e.address);
    m.label = e.label;
    monitors.push_back(std::move(m));
  }
  return monitors;
}

EnsembleFile EnsembleFileOfMonitors(const std::vector<EnsembleMonitor>& monitors, const std::string& logFolder,
                                    const std::string& approvedFolder) {
  EnsembleFile file;
  file.logFolder = logFolder;
  file.approvedFolder = approvedFolder;
  for (const EnsembleMonitor& m : monitors) {
    EnsembleFileEntry entry;
    entry.comName = m.name;
    entry.address = m.device ? m.device->Text() : DeviceOfMonitor(m);
    entry.label = m.label;
    file.monitors.push_back(std::move(entry));
  }
  return file;
}
