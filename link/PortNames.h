#pragma once

#include <string>

#include "PortAddress.h"

// Port names ("COM1") and the addresses they stand for: what a read-out opens by the name in
// g_portName. A name without an entry of its own stands for itself: on Windows the device of
// that name, elsewhere /dev/ttyS<n-1> for "COMn" (the convention Wine follows too).
void SetPortAddress(const std::string& name, const PortAddress& address);
PortAddress ResolvePortAddress(const std::string& name);
// The same for a device path.
void SetPortPath(const std::string& name, const std::string& path);
// The device path a name stands for; for a network address its text.
std::string ResolvePortPath(const std::string& name);
// The same for an address: the device path of a COM name by the platform's rule.
std::string PathOfAddress(const PortAddress& address);
void ClearPortPaths();

// The platform's own rule (PortListPosix.cpp, PortListWin32.cpp): the device a name stands for
// when no entry names one, and n when `path` is that device of "COMn" (otherwise 0).
std::string DefaultPortPath(const std::string& name);
int DefaultComNumber(const std::string& path);
// The device by which the port `name` is opened under another port's name (a set reads out a
// port above COM9 as COM1 on its device): on Windows "\\.\COM12", as Windows opens a port above
// COM9 only by its device name; elsewhere the path the name resolves to.
std::string DevicePathOfPort(const std::string& name);

// The COM name ("COM3") that resolves to `path`, the lowest when several do; empty when none does.
std::string PortNameForPath(const std::string& path);
