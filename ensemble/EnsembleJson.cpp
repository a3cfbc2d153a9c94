/*
 * Builds the JSON text of a set that has been run. EnsembleJsonText walks the members in summary
 * order, copies each one's read-out document, corrects the fields only the set knows, and adds
 * adapter, approval and timing before the findings and the audit of the whole set. The run is only
 * read, and its order, findings and audit are filled in when it finishes, so it must be over
 * first. Json is the ordered variant, so keys appear in the output in the order the code adds
 * them.
 */
#include "EnsembleJson.h"

#include <nlohmann/json.hpp>

#include "EnsembleFile.h"
#include "EnsembleRun.h"
#include "ReadoutDocument.h"

using Json = nlohmann::ordered_json;

namespace {

// The switch has no default, so a compiler can warn when a new kind is not listed. Firmware leaves
// the switch and shares the final return, which every path needs.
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

// A finding holds its members as indexes into `set`, so `set` must be the very list the findings
// were made from. That list is in summary order without the ports where no monitor answered, so
// indexes into the run's monitors would name the wrong ones.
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

const char* DriftStateName(ApprovalDrift::State state) {
  switch (state) {
    case ApprovalDrift::State::Same:
      return "same";
    case ApprovalDrift::State::Changed:
      return "changed";
    case ApprovalDrift::State::NotApproved:
      return "notApproved";
    case ApprovalDrift::State::Unusable:
      return "unusable";
    case ApprovalDrift::State::NotIdentified:
      break;
  }
  return "notIdentified";
}

// Dereferences the approved folder and the audit without a test, so it may be called only for a
// run that has an audit, as EnsembleJsonText does.
Json ApprovedJson(const EnsembleRun& run) {
  const ApprovedFolder& folder = *run.Approved();
  Json notRead = Json::array();
  // The audit names the logs not read by their index in the approved folder's list.
  for (size_t n : run.Audit()->notRead) {
    const ApprovedLog& log = folder.logs[n];
    notRead.push_back({{"logFile", JsonOfBytes(log.fileName)},
                       {"type", JsonOfTextOrNull(log.record.Type())},
                       {"serial", JsonOfTextOrNull(log.record.Serial())},
                       {"position", JsonOfTextOrNull(log.record.Position())}});
  }
  Json unusable = Json::array();
  for (const UnusableApproval& u : run.Audit()->unusable)
    unusable.push_back({{"logFile", JsonOfBytes(u.fileName)}, {"reason", JsonOfBytes(u.reason)}});
  return {{"folder", JsonOfBytes(folder.path)},
          {"differs", run.Audit()->Differs()},
          {"notRead", std::move(notRead)},
          {"unusable", std::move(unusable)}};
}

// A negative time means that the moment never came and becomes null; 0 is a real time, the start
// of the set.
Json MsOrNull(int64_t ms) { return ms < 0 ? Json() : Json(ms); }

// Where the member's time went, in ms since the set began: each step with its length (to the
// next step, the last one to the read-out's end).
Json TimingJson(const EnsembleMemberOutcome& outcome) {
  Json steps = Json::array();
  for (size_t p = 0; p < outcome.phases.size(); ++p) {
    // With steps at 300 and 1500 and the end at 5000, the lengths are 1200 and 3500. Where the end
    // is not known (negative), the last step's length is null instead of a negative number.
    const int64_t end = p + 1 < outcome.phases.size() ? outcome.phases[p + 1].atMs : outcome.endedMs;
    steps.push_back({{"step", JsonOfBytes(outcome.phases[p].step)},
                     {"atMs", outcome.phases[p].atMs},
                     {"ms", end < 0 ? Json() : Json(end - outcome.phases[p].atMs)}});
  }
  // finishedMs is taken for each member the run finishes, so logPlacedMs can hold a number where
  // no log was stored.
  return {{"startAskedMs", MsOrNull(outcome.startAskedMs)},
          {"startedMs", MsOrNull(outcome.startedMs)},
          {"steps", std::move(steps)},
          {"endedMs", MsOrNull(outcome.endedMs)},
          {"logPlacedMs", MsOrNull(outcome.finishedMs)}};
}

}  // namespace

Json ApprovalDriftJson(const ApprovalDrift& drift) {
  Json differences = Json::array();
  for (const RecordDifference& d : drift.differences)
    differences.push_back(
        {{"label", JsonOfBytes(d.label)}, {"approved", JsonOfBytes(d.oldText)}, {"now", JsonOfBytes(d.newText)}});
  Json unknown = Json::array();
  for (const std::string& label : drift.unknown) unknown.push_back(JsonOfBytes(label));
  return {{"state", DriftStateName(drift.state)},  {"approvedLog", JsonOfTextOrNull(drift.approvedLog)},
          {"differences", std::move(differences)}, {"unknown", std::move(unknown)},
          {"rowsNotRead", drift.rowsNotRead},      {"unusable", JsonOfTextOrNull(drift.unusable)}};
}

std::string EnsembleJsonText(const EnsembleRun& run) {
  // Found out before the members are written, because one labelled monitor gives all of them the
  // "label" key, including those before it.
  bool labelled = false;
  for (const EnsembleMonitor& m : run.Monitors()) labelled = labelled || !m.label.empty();
  Json monitors = Json::array();
  // `i` is the member's number as given, not its place in the summary. Monitors, outcomes and the
  // audit's drifts are all indexed by it.
  for (size_t i : run.Order()) {
    const EnsembleMonitor& m = run.Monitors()[i];
    const EnsembleMemberOutcome& outcome = run.Outcomes()[i];
    ReadoutDocument doc;
    // The document is copied, so the changes below do not reach the run. A member without one
    // still gets an object of the same shape, with its last status to tell why.
    if (outcome.document) {
      doc = *outcome.document;
    } else {
      doc.hasReadout = false;
      doc.status = outcome.status;
    }
    // The child may have run as COM1 on another port's device, so the monitor's own name and
    // device replace what it wrote. The log's name may differ too, where an earlier member had
    // taken it.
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
    // New keys go to the end of an ordered object, so the member is rebuilt key by key to get the
    // label right after the port and the adapter right after the device.
    for (const auto& [key, value] : written.items()) {
      member[key] = value;
      // The label is the technician's own UTF-8 text, not a monitor's bytes.
      // (Bytes that are not UTF-8, from a front end that did not check them, go as Latin-1.)
      if (key == "port" && labelled)
        member["label"] = m.label.empty() ? Json() : IsPlainUtf8Text(m.label) ? Json(m.label) : JsonOfBytes(m.label);
      if (key != kDeviceKey) continue;
      for (const auto& [adapterKey, adapterValue] : adapter.items()) member[adapterKey] = adapterValue;
      member["adapterWhereabouts"] = JsonOfTextOrNull(whereabouts);
    }
    if (run.Audit()) member["approved"] = ApprovalDriftJson(run.Audit()->drifts[i]);
    member["timing"] = TimingJson(outcome);
    monitors.push_back(std::move(member));
  }
  Json document{{"monitors", std::move(monitors)}, {"findings", FindingsJson(run.Findings(), run.Checked())}};
  if (run.Audit()) document["approved"] = ApprovedJson(run);
  return DocumentText(document);
}

// Without a vendor id the whole "usb" value stays null, since a default Json is null; with one,
// unknown texts inside it are null one by one.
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
