#pragma once

// Names for the codes a monitor reports.
constexpr int kModelNameCount = 37;
constexpr int kPositionNameCount = 18;
constexpr int kParameterNameCount = 49;

extern const char* const kModelNames[kModelNameCount];
extern const char* const kPositionNames[kPositionNameCount];
extern const char* const kParameterNames[kParameterNameCount];
