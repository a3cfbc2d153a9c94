/*
 * Holds the fixed name tables and turns the codes a monitor reports into text. The tables are
 * indexed directly by code or row number, so an entry's place is its meaning and inserting one
 * shifts all names behind it. The lookups return null for a code outside their table, and the text
 * functions replace that null with the number itself.
 */
#include "Names.h"

// Indexed by model code. Reserved codes carry their number so that a log file name stays unique.
const std::array<const char*, kModelNameCount> kModelNames = {
    "Unidentified", "New unit",    "Searching",   "Orv S10",     "Orv S12",      "Orv S15",     "Orv S18",
    "Orv M20",      "Orv M25",     "Orv M30",     "Orv Sub 8",   "Orv Sub 10",   "Orv Sub 12",  "Orv Sub 15",
    "Reserved:14",  "Reserved:15", "Reserved:16", "Reserved:17", "Reserved:18",  "Reserved:19", "Orv L40",
    "Orv L50",      "Reserved:22", "Orv Sub 18",  "Tarn T1",     "Tarn T2",      "Reserved:26", "Reserved:27",
    "Reserved:28",  "Reserved:29", "Tarn Sub 1",  "Orv C8 Coax", "Orv C10 Coax", "Orv W12",     "Orv W15",
    "Orv Sub W",    "Orv Hub",
};

// Indexed by position code: the monitor's place in the speaker set-up.
const std::array<const char*, kPositionNameCount> kPositionNames = {
    "No task", "L Front", "R Front", "Center",  "(C) Sub", "L Sur",   "R Sur",    "C Sur",    "L Sub",
    "R Sub",   "LsChain", "RsChain", "L Inner", "R Inner", "C Chain", "CustMast", "CustSlaR", "CustSlaL",
};

// Indexed by parameter number; 0 to 15 are global, 16 to 48 local.
const char* const kParameterNames[kParameterCount] = {
    "Volume",
    "Setup",
    "Bass.Management",
    "Preset",
    "Preset Vol 1",
    "Preset Vol 2",
    "Preset Vol 3",
    "Not Used",
    "Multi Parameter",
    "Mute",
    "Load Preset",
    "Store Preset",
    "Word Clock",
    "Analog Gain",
    "Preset Lock",
    "Parameter Lock",
    "Parameter Lock",
    "Test Sound",
    "Delay",
    "Calib. Vol.",
    "Relative Vol.",
    "Clock Source",
    "BQ Type 0",
    "BQ Type 1",
    "BQ Type 2",
    "BQ Type 3",
    "BQ Type 4",
    "COM Errors",
    "BQ Remote",
    "Room Pos.",
    "Sub Multi Param.",
    "Sub BQ LFE",
    "Sub Phase LFE",
    "Sub Gain LFE",
    "Sub Phase",
    "Debug flag",
    "",
    "",
    "Write counter",
    "Calib. Tw Elec 1",
    "Calib. Tw Elec 2",
    "Calib. Tw Elec 3",
    "Calib. Tw Elec 4",
    "Calib. Wf Elec 1",
    "Calib. Wf Elec 2",
    "Calib. Wf Elec 3",
    "Calib. Wf Elec 4",
    "Calib. Tw Driver",
    "Calib. Wf Driver",
};

// The order must follow InfoLine, whose values index this table.
const char* const kInfoLabels[kInfoLineCount] = {
    "Type:", "Name:", "Serial No.:", "FPGA Ver.:", "BOOT Ver.:", "APPL Ver.:", "TEST Ver.:"};

// Both ends are tested because the code is signed and comes from the device: 36 gives "Orv Hub",
// while 37 and -1 give null.
const char* ModelNameOf(int32_t code) { return code >= 0 && code < kModelNameCount ? kModelNames.at(code) : nullptr; }

// The last code with a name is 17; 18 already gives null.
const char* PositionNameOf(int32_t code) {
  return code >= 0 && code < kPositionNameCount ? kPositionNames.at(code) : nullptr;
}

// The null test must come first, since a std::string cannot be built from a null pointer.
std::string ModelText(int32_t code) {
  const char* name = ModelNameOf(code);
  return name != nullptr ? name : std::to_string(code);
}

// As ModelText does, keeps an unknown code visible: 18 becomes "18".
std::string PositionText(int32_t code) {
  const char* name = PositionNameOf(code);
  return name != nullptr ? name : std::to_string(code);
}

// Only compares and checks no range: 15 is the last "Global" row, 16 the first "Local" one.
const char* ParameterSection(int row) { return row < kGlobalParameterCount ? "Global" : "Local"; }
