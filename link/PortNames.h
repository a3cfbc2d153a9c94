#pragma once

#include <string>

// Port names ("COM1") and the device paths they stand for. A name without an entry of its own
// resolves to the platform's default: the name itself on Windows, /dev/ttyS<n-1> for "COMn"
// elsewhere (the convention Wine follows too).
void SetPortPath(const std::string& name, const std::string& path);
std::string ResolvePortPath(const std::string& name);
void ClearPortPaths();

// The platform's own rule (PortListPosix.cpp, PortListWin32.cpp): the device a name stands for
// when no entry names one, and n when `path` is that device of "COMn" (otherwise 0).
std::string DefaultPortPath(const std::string& name);
int DefaultComNumber(const std::string& path);
// The device by which the port `name` is opened under another port's name (a set reads out a
// port above COM9 as COM1 on its device): on Windows "\\.\COM12", as Windows opens a port above
// COM9 only by its device name; elsewhere the path the name resolves to.
std::string DevicePathOfPort(const std::string& name);

// n for a name "COMn" (n a decimal number of 1 or more), otherwise 0.
int ComPortNumber(const std::string& name);

// The COM name ("COM3") that resolves to `path`, the lowest when several do; empty when none does.
std::string PortNameForPath(const std::string& path);
