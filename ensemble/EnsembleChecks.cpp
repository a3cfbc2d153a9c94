#include "EnsembleChecks.h"

#include <algorithm>

namespace {

bool EndsWithWord(const std::string& text, const std::string& word) {
  if (word.empty() || text.size() < word.size()) return false;
  if (text.compare(text.size() - word.size(), word.size(), word) != 0) return false;
  return text.size() == word.size() || text[text.size() - word.size() - 1] == ' ' ||
         text[text.size() - word.size() - 1] == '/' || text[text.size() - word.size() - 1] == '#';
}

// "label value, label value, ..." over `members`, each value from `valueOf`.
template <typename ValueOf>
std::string MemberList(const std::vector<EnsembleMember>& set, const std::vector<size_t>& members, ValueOf valueOf) {
  std::string text;
  for (size_t i : members) text += (text.empty() ? "" : ", ") + set[i].label + " " + valueOf(set[i]);
  return text;
}

// MemberList over the members that stand out, then "; the other N: VALUE" for the rest, which
// share one value; MemberList over all where too few are compared or none stand out that way.
template <typename ValueOf>
std::string GroupedList(const std::vector<EnsembleMember>& set, const std::vector<size_t>& members,
                        const std::vector<size_t>& odd, ValueOf valueOf) {
  if (members.size() < kGroupFrom || odd.size() == members.size()) return MemberList(set, members, valueOf);
  std::vector<size_t> rest;
  for (size_t i : members)
    if (std::find(odd.begin(), odd.end(), i) == odd.end()) rest.push_back(i);
  return MemberList(set, odd, valueOf) + "; the other " + std::to_string(rest.size()) + ": " +
         valueOf(set[rest.front()]);
}

// The members whose value (by `valueOf`) is not the one more than half of them share; all of
// them when none is.
template <typename ValueOf>
std::vector<size_t> Odd(const std::vector<EnsembleMember>& set, const std::vector<size_t>& members, ValueOf valueOf) {
  for (size_t i : members) {
    size_t same = 0;
    for (size_t j : members) same += valueOf(set[j]) == valueOf(set[i]) ? 1 : 0;
    if (2 * same <= members.size()) continue;
    std::vector<size_t> odd;
    for (size_t j : members)
      if (valueOf(set[j]) != valueOf(set[i])) odd.push_back(j);
    return odd;
  }
  return members;
}

// The members grouped by their key (by `keyOf`), each group in the order its key first comes and
// its members in order; a member whose key is "" is in none.
template <typename KeyOf>
std::vector<std::pair<std::string, std::vector<size_t>>> GroupBy(const std::vector<EnsembleMember>& set, KeyOf keyOf) {
  std::vector<std::pair<std::string, std::vector<size_t>>> groups;
  for (size_t i = 0; i < set.size(); ++i) {
    const std::string key = keyOf(set[i]);
    if (key.empty()) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&key](const auto& g) { return g.first == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), {key, {}});
    group->second.push_back(i);
  }
  return groups;
}

// Whether the members' values (by `valueOf`) are not all the same.
template <typename ValueOf>
bool Differ(const std::vector<EnsembleMember>& set, const std::vector<size_t>& members, ValueOf valueOf) {
  for (size_t i : members)
    if (valueOf(set[i]) != valueOf(set[members.front()])) return true;
  return false;
}

void CheckGlobalRows(const std::vector<EnsembleMember>& set, std::vector<EnsembleFinding>& findings) {
  std::vector<size_t> read;
  for (size_t i = 0; i < set.size(); ++i)
    if (set[i].record.parametersRead) read.push_back(i);
  if (read.size() < 2) return;
  for (int row = 0; row < kGlobalParameterCount; ++row) {
    const auto text = [row](const EnsembleMember& m) {
      return TextOrNone(m.record.rows[static_cast<size_t>(row)].text);
    };
    // A row without a value is no difference: the incomplete finding names it.
    std::vector<size_t> valued;
    for (size_t i : read)
      if (!set[i].record.rows[static_cast<size_t>(row)].noValue) valued.push_back(i);
    if (valued.size() < 2) continue;
    if (!Differ(set, valued, text)) continue;
    const std::string& name = set[valued.front()].record.rows[static_cast<size_t>(row)].label;
    const std::vector<size_t> odd = Odd(set, valued, text);
    findings.push_back({FindingKind::GlobalParameter, row, name, valued, odd,
                        name + ": " + MemberList(set, valued, text),
                        name + ": " + GroupedList(set, valued, odd, text)});
  }
}

void CheckPositions(const std::vector<EnsembleMember>& set, std::vector<EnsembleFinding>& findings) {
  const auto claimed = [](const EnsembleMember& m) {
    const std::string& position = m.record.Position();
    return m.record.IdentityRead() && position != "No task" ? position : std::string();
  };
  for (const auto& [position, claims] : GroupBy(set, claimed)) {
    if (claims.size() < 2) continue;
    std::string text = "Position " + position + " claimed by " + std::to_string(claims.size()) + " monitors: ";
    for (size_t k = 0; k < claims.size(); ++k) {
      const EnsembleMember& m = set[claims[k]];
      text += (k ? ", " : "") + m.label;
      if (!EndsWithWord(m.label, m.record.Serial())) text += " serial " + TextOrNone(m.record.Serial());
    }
    findings.push_back({FindingKind::SharedPosition, -1, position, claims, claims, text, text});
  }
}

void CheckFirmware(const std::vector<EnsembleMember>& set, std::vector<EnsembleFinding>& findings) {
  const auto modelOf = [](const EnsembleMember& m) { return m.record.Type(); };
  for (const auto& [type, model] : GroupBy(set, modelOf)) {
    for (int line = kFirstVersionLine; line < kInfoLineCount; ++line) {
      const auto version = [line](const EnsembleMember& m) {
        return TextOrNone(m.record.info[static_cast<size_t>(line)]);
      };
      if (!Differ(set, model, version)) continue;
      const std::vector<size_t> odd = Odd(set, model, version);
      const std::string subject = type + " firmware, " + kInfoLabels[line] + " ";
      findings.push_back({FindingKind::Firmware, -1, type, model, odd, subject + MemberList(set, model, version),
                          subject + GroupedList(set, model, odd, version)});
    }
  }
}

// A monitor that lacks values: what is missing, so that no one takes its log for a whole one.
// A read-out that failed before its rows is not a set check's business: it failed.
void CheckComplete(const std::vector<EnsembleMember>& set, std::vector<EnsembleFinding>& findings) {
  for (size_t i = 0; i < set.size(); ++i) {
    const ReadoutRecord& r = set[i].record;
    if (!r.parametersRead || r.Complete()) continue;
    const std::string text = set[i].label + " incomplete: " + MissingValuesText(r);
    findings.push_back({FindingKind::Incomplete, -1, set[i].label, {i}, {i}, text, text});
  }
}

}  // namespace

std::vector<EnsembleFinding> CheckSet(const std::vector<EnsembleMember>& set) {
  std::vector<EnsembleFinding> findings;
  CheckGlobalRows(set, findings);
  CheckPositions(set, findings);
  CheckFirmware(set, findings);
  CheckComplete(set, findings);
  return findings;
}

std::string EnsembleChecksText(const std::vector<EnsembleFinding>& findings) {
  if (findings.empty()) return "no differences\n";
  std::string text;
  for (const EnsembleFinding& f : findings) text += f.summary + "\n";
  return text;
}
