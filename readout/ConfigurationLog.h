#pragma once

#include <string>
#include <vector>

// The log file's format. Its writer (WriteConfigurationLog, Readout.h) and its parser
// (ParseLog and ReadLogFile, ReadoutRecord.h) live together in ConfigurationLog.cpp. The log is
// the header line, a blank line, the info list, a blank line and the parameter list, whose
// section headings come from here too.

// The lines the parameter list, and so the log, holds before row `row`: "Global parameters:"
// and a blank line before row 0, a blank line, "Local parameters:" and a blank line before the
// first local row; none before the others.
std::vector<std::string> LogSectionLines(int row);

// The value of a list line whose label takes `labelLength` characters ("%-20s %s"): what
// follows the blanks, trailing blanks dropped.
std::string ValueAfterLabel(const std::string& line, size_t labelLength);
