#pragma once

#include <string>

// Port names ("COM1") and the device paths they stand for. A name without an entry of its own
// resolves to the platform's default: the name itself on Windows, /dev/ttyS<n-1> for "COMn"
// elsewhere (the convention Wine follows too).
void SetPortPath(const std::string& name, const std::string& path);
std::string ResolvePortPath(const std::string& name);
void ClearPortPaths();
