#pragma once

#include <string>

// Port names ("COM1") and the device paths they stand for. A name without an entry of its own
// resolves to the platform's default: the name itself on Windows, /dev/ttyS<n-1> for "COMn"
// elsewhere (the convention Wine follows too).
void SetPortPath(const std::string& name, const std::string& path);
std::string ResolvePortPath(const std::string& name);
void ClearPortPaths();

// n for a name "COMn" (n a decimal number of 1 or more), otherwise 0.
int ComPortNumber(const std::string& name);

// The COM name ("COM3") that resolves to `path`, the lowest when several do; empty when none does.
std::string PortNameForPath(const std::string& path);
