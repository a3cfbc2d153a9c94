#pragma once

#include <cstdio>

// Whether `stream` goes to a terminal (a console window on Windows), where a live progress line
// may redraw itself; one file per platform (TerminalPosix.cpp, TerminalWin32.cpp).
bool IsTerminal(std::FILE* stream);
