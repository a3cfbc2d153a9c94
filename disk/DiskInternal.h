#pragma once

// Shared by the platform files of disk/; not for front ends.

#include <cstdint>
#include <string>

// `path` with ".tmp-" and six random characters appended.
std::string NewTemporaryPath(const std::string& path);

// The folder part and the name part of a path ("a/b.txt" -> "a", "b.txt"; "b.txt" -> ".").
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// The number of kept files of one second that a save tries before it gives up.
constexpr int kMaxHistorySequence = 1000;
