#pragma once

#include <array>
#include <cstdint>
#include <string>

// Names for the codes a monitor reports.
constexpr int kModelNameCount = 37;
constexpr int kPositionNameCount = 18;
// The info lines of a read-out, in list order.
constexpr int kInfoLineCount = 7;
enum InfoLine { kInfoType, kInfoPosition, kInfoSerial, kInfoFpga, kInfoBoot, kInfoAppl, kInfoTest };
constexpr int kFirstVersionLine = kInfoFpga;
// The parameter rows a monitor has; rows 0 to 15 are its global parameters, the rest local ones.
constexpr int kParameterCount = 49;
constexpr int kGlobalParameterCount = 16;

// A code comes from the monitor: looked up by ModelNameOf and PositionNameOf, whose bounds
// checked access (at) throws rather than read past a table's end.
extern const std::array<const char*, kModelNameCount> kModelNames;
extern const std::array<const char*, kPositionNameCount> kPositionNames;
extern const char* const kParameterNames[kParameterCount];
// The info lines' labels as the list shows them, in list order: "Type:", "Name:", "Serial No.:",
// "FPGA Ver.:", "BOOT Ver.:", "APPL Ver.:", "TEST Ver.:".
extern const char* const kInfoLabels[kInfoLineCount];
// The section of a parameter row: "Global" or "Local".
const char* ParameterSection(int row);

// The table's name of a code, or null for a code the table does not hold.
const char* ModelNameOf(int32_t code);
const char* PositionNameOf(int32_t code);
// The name, or the number when the table has none: "Orv L50", "99".
std::string ModelText(int32_t code);
std::string PositionText(int32_t code);
