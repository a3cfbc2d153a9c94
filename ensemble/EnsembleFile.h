#pragma once

#include <string>
#include <vector>

#include "EnsembleMembers.h"

// The set file: a set of monitors described once in a plain text file that a technician writes
// in any editor, keeps beside the logs and mails to a colleague. One line each:
//
//   # Studio A, rack 4                                  a comment ('#' first on the line)
//   log-folder logs                                     where the logs go (--dir)
//   approved approved                                   the approved folder (--approved)
//   COM1  rfc2217://rack-4.studio:7101   Studio A left  a monitor: COM name, address, label
//
// A monitor's address is what --device takes, without blanks in it; its label (optional) is the
// rest of the line, UTF-8, blanks at either end dropped. A folder is the rest of its line and,
// where relative, relative to the set file's own folder. Blank lines are allowed; lines end in
// LF or CR LF; a UTF-8 byte order mark at the start is passed over.

// Longest line a set file may hold, line end not counted.
constexpr size_t kMaxEnsembleFileLine = 4096;
// Largest set file read: far beyond any set's, so that a wrong file is refused before it is read.
constexpr size_t kMaxEnsembleFileBytes = 1 << 20;

struct EnsembleFileEntry {
  std::string comName;  // "COM1" (written as the file has it, in capitals)
  std::string address;  // as --device takes it, in the form PortAddress::Text gives
  std::string label;    // UTF-8; "" for none
  int line = 0;         // its line in the file (1 the first); 0 for one that was not read from a file
};

struct EnsembleFile {
  std::vector<EnsembleFileEntry> monitors;  // in the file's order
  std::string logFolder;                    // as written; "" when the file names none
  std::string approvedFolder;               // as written; "" when the file names none
  // The file's path when read from one: relative folders above are relative to its folder.
  std::string path;

  // The log folder and the approved folder to use: a relative one resolved against the set
  // file's folder, "" when the file names none.
  std::string LogFolderPath() const;
  std::string ApprovedFolderPath() const;
};

// Parses the text of a set file; `name` stands for the file in the problems. Every bad line is
// one entry of `problems`, "NAME:LINE: what is wrong" (and "NAME: ..." for the file as a whole:
// empty, no monitor); the monitors and lines that are good are in `file` all the same. True
// only when there is no problem. `file.path` is set to `name`.
bool ParseEnsembleFileText(const std::string& text, const std::string& name, EnsembleFile& file,
                           std::vector<std::string>& problems);

// Reads and parses the set file at `path`. A file that cannot be read, a folder and a file too
// large for a set file are one problem each ("PATH: cannot be read (No such file or directory)",
// "PATH: is a folder, not a set file").
bool ReadEnsembleFile(const std::string& path, EnsembleFile& file, std::vector<std::string>& problems);

// A label or folder as one line of a set file holds it: control characters (a tab, a line
// break) become blanks, and the blanks at the ends go.
std::string EnsembleFileLineText(const std::string& text);

// The text of `file` as ParseEnsembleFileText reads it back: the folders first, then one line per
// monitor with its columns aligned. Line breaks and control characters in a label become blanks;
// LF line ends (every editor reads them).
std::string EnsembleFileText(const EnsembleFile& file);

// Writes `file` to `path` through the save sequence of the logs (a temporary file flushed, then
// moved over the earlier one): a crash leaves the earlier set file or the new one, whole. False
// with `error` naming the path when it could not be written.
bool SaveEnsembleFile(const std::string& path, const EnsembleFile& file, std::string& error);

// The file's monitors as a set, in its order, as --port/--device would give them (labels kept),
// for MakeEnsembleRunOptions.
std::vector<EnsembleMonitor> MonitorsOfEnsembleFile(const EnsembleFile& file);

// The reverse, for saving a set a front end holds: each monitor's COM name, its address (a
// monitor on its port's own device gets that device, DeviceOfMonitor) and its label, with the
// folders given ("" for none).
EnsembleFile EnsembleFileOfMonitors(const std::vector<EnsembleMonitor>& monitors, const std::string& logFolder,
                                    const std::string& approvedFolder);

// Whether `text` is UTF-8 without NUL or control characters other than tab: what a label and a
// line of a set file may hold. `at` gets the offset of the first byte that is not.
bool IsPlainUtf8Text(const std::string& text, size_t* at = nullptr);
