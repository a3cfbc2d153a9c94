#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "PortList.h"

class EnsembleRun;

// The set as one JSON document, after its run: "monitors", each monitor's own --json document
// in summary order with the set's fields added (port, device, logFile, ended, exitStatus,
// changesSinceLastReadout, and after its device its adapter: stableName, friendlyName, usb,
// adapterWhereabouts), and "findings" with every monitor and value. Ends with a line end.
std::string EnsembleJsonText(const EnsembleRun& run);

// A port's USB adapter as data, as --list-ports and a set's document give it: an object of
// stableName, friendlyName (Windows) and usb (vendorId, productId, manufacturer, product and
// serialNumber), each null where it is not known.
nlohmann::ordered_json AdapterJson(const std::string& stableName, const UsbAdapter& usb);
