#include "EnsembleJson.h"

#include <nlohmann/json.hpp>

#include "EnsembleRun.h"
#include "ReadoutDocument.h"

using Json = nlohmann::ordered_json;

namespace {

const char* FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::GlobalParameter:
      return "globalParameter";
    case FindingKind::SharedPosition:
      return "sharedPosition";
    case FindingKind::Firmware:
      break;
  }
  return "firmware";
}

Json FindingsJson(const std::vector<EnsembleFinding>& findings, const std::vector<EnsembleMember>& set) {
  Json list = Json::array();
  for (const EnsembleFinding& f : findings) {
    Json monitors = Json::array();
    for (size_t i : f.members) monitors.push_back(JsonOfBytes(set[i].label));
    list.push_back({{"kind", FindingKindName(f.kind)},
                    {"subject", JsonOfBytes(f.subject)},
                    {"monitors", std::move(monitors)},
                    {"text", JsonOfBytes(f.text)}});
  }
  return list;
}

}  // namespace

std::string EnsembleJsonText(const EnsembleRun& run) {
  Json monitors = Json::array();
  for (size_t i : run.Order()) {
    const EnsembleMonitor& m = run.Monitors()[i];
    const EnsembleMemberOutcome& outcome = run.Outcomes()[i];
    ReadoutDocument doc;
    if (outcome.document) {
      doc = *outcome.document;
    } else {
      doc.hasReadout = false;
      doc.status = outcome.status;
    }
    doc.port = m.name;
    doc.device = m.device ? m.device->Text() : PortAddress::OfName(m.name).DevicePath();
    doc.logFile = outcome.logFile.empty() ? std::nullopt : std::optional<std::string>(outcome.logFile);
    doc.ended = outcome.ending;
    doc.exitStatus = outcome.exitStatus;
    // The child compared with nothing: its log went to a folder of its own.
    doc.changesSinceLastReadout = DocumentChanges(&outcome.changes);
    // The monitor's adapter after its device, where to find the cable.
    const Json written = doc;
    const Json adapter = AdapterJson(m.stableName, m.usb);
    const std::string whereabouts = AdapterWhereabouts(m);
    Json member;
    for (const auto& [key, value] : written.items()) {
      member[key] = value;
      if (key != kDeviceKey) continue;
      for (const auto& [adapterKey, adapterValue] : adapter.items()) member[adapterKey] = adapterValue;
      member["adapterWhereabouts"] = JsonOfTextOrNull(whereabouts);
    }
    monitors.push_back(std::move(member));
  }
  return DocumentText(
      Json{{"monitors", std::move(monitors)}, {"findings", FindingsJson(run.Findings(), run.Checked())}});
}

Json AdapterJson(const std::string& stableName, const UsbAdapter& usb) {
  Json identity;
  if (!usb.vendorId.empty())
    identity = {{"vendorId", JsonOfBytes(usb.vendorId)},
                {"productId", JsonOfBytes(usb.productId)},
                {"manufacturer", JsonOfTextOrNull(usb.manufacturer)},
                {"product", JsonOfTextOrNull(usb.product)},
                {"serialNumber", JsonOfTextOrNull(usb.serial)}};
  return {{"stableName", JsonOfTextOrNull(stableName)},
          {"friendlyName", JsonOfTextOrNull(usb.friendlyName)},
          {"usb", std::move(identity)}};
}
