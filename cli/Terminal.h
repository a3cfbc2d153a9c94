#pragma once

#include <cstdio>

// The console's side of a program run from a terminal; one file per platform (TerminalPosix.cpp,
// TerminalWin32.cpp).

// Whether `stream` goes to a terminal (a console window on Windows), where a live progress line
// may redraw itself.
bool IsTerminal(std::FILE* stream);

// The terminal's width in columns when `stream` (stdout or stderr) goes to one; 0 otherwise.
int TerminalColumns(std::FILE* stream);

// Takes SIGINT and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break and close events) from
// now on as a request to stop, instead of ending the process.
void InstallStopRequestHandler();
// The exit status a stop request asks for (130 for an interrupt, 143 for a termination), 0 while
// none came.
int StopRequestStatus();
