/*
 * Turns a set's run into one JSON text. SetJsonText walks the run's order, copies each monitor's
 * own document and lays the set's fields over the copy, so the run stays unchanged. The helpers
 * build the nested lists of changes and findings, which end up in the same tree before it is
 * written out.
 */
#include "SetJson.h"

#include "PortNames.h"
#include "SetRun.h"

namespace {

JsonValue ChangesJson(const ChangesSinceLastReadout& changes) {
  JsonValue list;
  // Without an earlier log the result is a default value, not an empty array, so a reader can tell
  // "nothing to compare with" from "compared and equal".
  if (!changes.earlierLog) return list;
  list.type = JsonValue::Type::Array;
  for (const RecordDifference& d : changes.differences) {
    JsonValue item;
    item.Set("label", JsonValue::String(d.label));
    item.Set("old", JsonValue::String(d.oldText));
    item.Set("new", JsonValue::String(d.newText));
    list.items.push_back(std::move(item));
  }
  return list;
}

JsonValue FindingsJson(const std::vector<SetFinding>& findings, const std::vector<SetMember>& set) {
  JsonValue list;
  list.type = JsonValue::Type::Array;
  for (const SetFinding& f : findings) {
    JsonValue item;
    item.Set("kind", JsonValue::String(f.kind == FindingKind::GlobalParameter  ? "globalParameter"
                                       : f.kind == FindingKind::SharedPosition ? "sharedPosition"
                                                                               : "firmware"));
    item.Set("subject", JsonValue::String(f.subject));
    JsonValue monitors;
    monitors.type = JsonValue::Type::Array;
    // The indices count within `set`, so it must be the list the checks ran over: the caller
    // passes Checked(), not Monitors().
    for (size_t i : f.members) monitors.items.push_back(JsonValue::String(set[i].label));
    item.Set("monitors", std::move(monitors));
    item.Set("text", JsonValue::String(f.text));
    list.items.push_back(std::move(item));
  }
  return list;
}

}  // namespace

std::string SetJsonText(const SetRun& run) {
  JsonValue set;
  JsonValue list;
  list.type = JsonValue::Type::Array;
  for (size_t i : run.Order()) {
    const SetMonitor& m = run.Monitors()[i];
    const SetMemberOutcome& o = run.Outcomes()[i];
    JsonValue doc = o.document;
    // A read-out that left no JSON object still gets an entry: a fresh object that starts with its
    // status.
    if (doc.type != JsonValue::Type::Object) {
      doc = JsonValue();
      doc.Set("status", JsonValue::String(o.status));
    }
    doc.Set("port", JsonValue::String(m.name));
    doc.Set("device", JsonValue::String(m.device.empty() ? ResolvePortPath(m.name) : m.device), "port");
    doc.Set("logFile", o.logFile.empty() ? JsonValue() : JsonValue::String(o.logFile), "status");
    doc.Set("ended", JsonValue::String(o.ending), "status");
    doc.Set("exitStatus", JsonValue::Number(o.exitStatus), "ended");
    // The child compared with nothing: its log went to a folder of its own.
    doc.Set("changesSinceLastReadout", ChangesJson(o.changes));
    list.items.push_back(std::move(doc));
  }
  set.Set("monitors", std::move(list));
  set.Set("findings", FindingsJson(run.Findings(), run.Checked()));
  return WriteJson(set) + "\n";
}
