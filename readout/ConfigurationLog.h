#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Readout.h"
#include "ReadoutRecord.h"

// The log file's format: its writer and its parser, with the section headings both use. The log
// is the header line, a blank line, the info list, a blank line and the parameter list.

// The lines the parameter list, and so the log, holds before row `row`: "Global parameters:"
// and a blank line before row 0, a blank line, "Local parameters:" and a blank line before the
// first local row; none before the others.
std::vector<std::string> LogSectionLines(int row);

// Writes the header and the lines of both lists, as the front end's display operations give them
// back, to the file named by logFileName (in logFolder), CR LF line ends on every platform. The file is replaced only
// once the new log is whole on the disk. False, with any earlier file untouched, when that file is read-only for the
// user or a write, the flush, the close, keeping the earlier file in history (keepLogHistory)
// or the move fell short.
bool WriteConfigurationLog(Readout& readout);

// Largest file ReadLogFile takes: a log is about 2 KB; anything near this is not one.
constexpr size_t kMaxLogFileBytes = 1 << 20;

// Parses the bytes of a log file into `record` (source set to `name`). Takes what the log writer
// writes and what copying does to it: CR LF or LF, trailing blanks and the blank of a separator
// line dropped, no line end after the last row, blank lines at the end, a UTF-8 byte order mark.
// False when the text is not a whole log; `error` then names `name` and the first line that does
// not fit, e.g.
//   "Orv L50 1.txt: line 12, \"Global parameters:\" expected, found \"xyz\""
//   "Orv L50 1.txt: line 40, the log ends before row 33"
//   "Orv L50 1.txt: empty file, not a log"
bool ParseLog(const std::string& text, const std::string& name, ReadoutRecord& record, std::string& error);

// Reads and parses the log file at `path` (no more than kMaxLogFileBytes). False with `error`
// naming the path when it cannot be read, is too large or is not a log:
//   "x.txt: cannot be read (No such file or directory)"
//   "x.txt: 104857600 bytes, too large for a log"
bool ReadLogFile(const std::string& path, ReadoutRecord& record, std::string& error);

// Reads the file at `logPath` (the log about to be written) and compares it with `now`. No file
// there leaves the result empty; a file that is not a log sets `notALog`; a `now` without
// identity sets `notCompared` and reads nothing.
ChangesSinceLastReadout ChangesSinceLastReadoutOf(const std::string& logPath, const ReadoutRecord& now);
