#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Approval.h"
#include "PortList.h"

class EnsembleRun;

// The set as one JSON document, after its run: "monitors", each monitor's own --json document
// in summary order with the set's fields added (port, device, logFile, ended, exitStatus,
// changesSinceLastReadout, and after its device its adapter: stableName, friendlyName, usb,
// adapterWhereabouts), and "findings" with every monitor and value. Where a monitor of the set
// has a label, every member has "label" after "port" (null for none). With an approved folder
// each member has "approved" (ApprovalDriftJson) and the document "approved": its folder, the
// approved monitors not read out and the unusable approved logs. Each member ends with
// "timing": where its time went, in ms since the set began (startAskedMs, startedMs, steps with
// atMs and ms, endedMs, logPlacedMs). Ends with a line end.
std::string EnsembleJsonText(const EnsembleRun& run);

// A port's USB adapter as data, as --list-ports and a set's document give it: an object of
// stableName, friendlyName (Windows) and usb (vendorId, productId, manufacturer, product and
// serialNumber), each null where it is not known.
nlohmann::ordered_json AdapterJson(const std::string& stableName, const UsbAdapter& usb);

// One monitor against its approved log: {"state": "same" | "changed" | "notApproved" |
// "unusable" | "notIdentified", "approvedLog": path or null, "differences": [{"label",
// "approved", "now"}], "unknown": [row names without a value on a side], "rowsNotRead",
// "unusable": why, or null}.
nlohmann::ordered_json ApprovalDriftJson(const ApprovalDrift& drift);
