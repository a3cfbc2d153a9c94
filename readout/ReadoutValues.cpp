/*
 * Names the reasons a parameter row has no value and turns a read-out identity into the texts of
 * its info lines. The reason functions look up one table, and InfoListLine puts a label before
 * what InfoText finds, so both show the same value.
 */
#include "ReadoutValues.h"

#include "ParameterFormat.h"
#include "TextFormat.h"

namespace {

struct ReasonName {
  NoValueReason reason;
  const char* text;
  const char* key;
};

constexpr ReasonName kReasonNames[] = {
    {NoValueReason::NoAnswer, "no answer", "noAnswer"},
    {NoValueReason::NoNumber, "no number in the reply", "noNumber"},
    {NoValueReason::NotRead, "not read", "notRead"},
    {NoValueReason::NotKept, "no value", "notKept"},
};

const ReasonName& NameOf(NoValueReason reason) {
  for (const ReasonName& n : kReasonNames)
    if (n.reason == reason) return n;
  // A reason outside the table reads as "no value"; this index has to follow that entry if the
  // table is reordered.
  return kReasonNames[3];
}

// The info line a version entry of `kind` fills; false for kinds no line shows (126 to 255).
bool LineOfVersionKind(uint8_t kind, InfoLine& line) {
  if (kind == 0)
    line = kInfoFpga;
  else if (kind == 1)
    line = kInfoBoot;
  else if (kind == 2)
    line = kInfoTest;
  else if (kind <= 125)
    line = kInfoAppl;
  else
    return false;
  return true;
}

}  // namespace

const char* NoValueReasonText(NoValueReason reason) { return NameOf(reason).text; }

const char* NoValueReasonKey(NoValueReason reason) { return NameOf(reason).key; }

// The comparison is exact, and `reason` keeps its old value when no key matches.
bool NoValueReasonOfKey(const std::string& key, NoValueReason& reason) {
  for (const ReasonName& n : kReasonNames) {
    if (key != n.key) continue;
    reason = n.reason;
    return true;
  }
  return false;
}

ReadoutIdentity UnreadIdentity() {
  ReadoutIdentity identity;
  // Kind 0 counts as FPGA, so a slot left at zero would show as version 0.0 once `read` is set.
  for (VersionEntry& v : identity.versions) v = VersionEntry{0xFF, 0, 0};
  return identity;
}

std::string InfoText(const ReadoutIdentity& identity, InfoLine line) {
  if (!identity.read) return std::string();
  switch (line) {
    case kInfoType:
      return ModelText(identity.modelCode);
    case kInfoPosition:
      return PositionText(identity.positionCode);
    case kInfoSerial:
      return std::to_string(identity.serialNumber);
    default:
      break;
  }
  // The last entry of the line's kind decides, as the list has always shown it.
  std::string text;
  for (const VersionEntry& v : identity.versions) {
    InfoLine of = kInfoType;
    // With entries of kind 5 at 1.4 and then kind 9 at 1.5, both fall to the APPL line and "1.5"
    // stays.
    if (LineOfVersionKind(v.kind, of) && of == line) text = StringPrintf("%d.%d", v.major, v.minor);
  }
  return text;
}

std::string InfoListLine(const ReadoutIdentity& identity, InfoLine line) {
  const std::string text = InfoText(identity, line);
  return text.empty() ? text : LabelledLine(kInfoLabels[line], text);
}
