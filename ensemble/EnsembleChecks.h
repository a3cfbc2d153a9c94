#pragma once

#include <string>
#include <vector>

#include "ReadoutRecord.h"

// The checks over a speaker set: what should agree among its monitors and does not.

// One monitor of a set, named by its caller: "L Front/COM1" for a live read-out, position and
// serial ("L Front #123456") for a log, which holds no port.
struct EnsembleMember {
  std::string label;
  ReadoutRecord record;
};

enum class FindingKind {
  GlobalParameter,  // a global row (0 to 15) whose text differs among the monitors that read it
  SharedPosition,   // a position claimed by more than one monitor
  Firmware,         // monitors of one model with different firmware versions
  Incomplete,       // a monitor whose identity was not read or whose rows lack values
};

struct EnsembleFinding {
  FindingKind kind;
  int row = -1;                 // GlobalParameter: the row
  std::string subject;          // the row's name, the position, or the model
  std::vector<size_t> members;  // indexes into the set of every monitor the finding names
  // The members that stand out: those whose value is not the one most of them have (all of them
  // when no value has a majority); every claimant of a shared position.
  std::vector<size_t> odd;
  // The finding as one line, every monitor named by its label with its value:
  //   GlobalParameter  "Volume: L Front/COM1 100, R Front/COM2 90, Center/COM3 100"
  //   SharedPosition   "Position L Front claimed by 2 monitors: L Front/COM1 serial 123456,
  //                     L Front/COM3 serial 123999"  (one line; the serial is left out where
  //                     the label already ends in it, as a log's label does)
  //   Firmware         "Orv L50 firmware, APPL Ver.: L Front/COM1 1.5, R Front/COM2 1.6"
  //   Incomplete       "L Front/COM1 incomplete: 28 of 49 parameter rows have no value (rows
  //                     21-48: no answer)"
  // An empty value (not read, not reported) shows as "(none)".
  std::string text;
  // The finding as a person reads it in a summary or on a page: over a large set (from
  // kGroupFrom monitors) where most share one value, the monitors that stand out with their
  // values, then the rest as one group: "Volume: L Sur/COM5 90; the other 16: 12". Otherwise
  // the text above.
  std::string summary;
};

// The number of monitors in a finding from which its summary groups the rest.
constexpr size_t kGroupFrom = 5;

// The findings in this order: global rows in row order (only monitors whose 49 rows were read
// and that have a value in the row take part, and at least two must); then positions in the
// order of their first monitor ("No task" and monitors whose identity was not read are left
// out); then models in the order of their first monitor, each version line in list order; then
// each monitor whose rows were read but that lacks values (MissingValuesText). Within a finding,
// monitors keep the set's order.
std::vector<EnsembleFinding> CheckSet(const std::vector<EnsembleMember>& set);

// The findings' summaries one a line; "no differences\n" when there are none.
std::string EnsembleChecksText(const std::vector<EnsembleFinding>& findings);
