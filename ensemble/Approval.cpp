/*
 * Compares monitor readouts with a folder of approved logs, and puts chosen logs into such a
 * folder. For a comparison, LoadApprovedFolder reads the folder into an ApprovedFolder,
 * AuditAgainstApproved runs DriftOfRecord for each readout against it, and the text functions at
 * the end turn the results into lines for a reader. For an approval, LogsToApprove turns selectors
 * into log paths, ApprovalsReplaced counts the approvals that differ from those logs, and
 * ApproveLogs copies the files. Monitors are matched by model and serial, while approved files are
 * addressed by the log's file name. No state is kept between calls; everything passes through the
 * arguments and results.
 */
#include "Approval.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "ConfigurationLog.h"
#include "FileReplacement.h"
#include "Names.h"
#include "ParameterFormat.h"
#include "TextFormat.h"

namespace fs = std::filesystem;

namespace {

// The type of the entry itself: a symbolic link is reported as a link, not as the file it leads
// to, so TxtFiles does not count it as regular.
fs::file_type OwnType(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

std::string Join(const std::string& folder, const std::string& name) {
  return (fs::u8path(LogFolderPath(folder)) / fs::u8path(name)).u8string();
}

std::string FileNameOf(const std::string& path) { return fs::u8path(path).filename().u8string(); }

// The key a monitor is matched by: model and serial, both known.
std::string MatchKey(const ReadoutRecord& record) {
  // The line break keeps the two parts apart: without it, model "L5" with serial "0123" and model
  // "L50" with serial "123" would both give "L50123". An empty key means the record cannot be
  // matched.
  if (record.Type().empty() || record.Serial().empty()) return std::string();
  return record.Type() + '\n' + record.Serial();
}

// A row's or line's name as the section lists an unknown one: "0 Volume", "APPL Ver.".
std::string ShortLabel(const std::string& label) {
  std::string text = TrimRight(TrimLeft(label));
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  return text;
}

bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Decides how LogsToApprove reads a selector: 1 to 11 digits and nothing else are a serial number.
// "123456" is a serial, while "123456.txt" or a run of 12 digits is taken as a file name.
bool IsSerialNumber(const std::string& text) {
  return !text.empty() && text.size() <= 11 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The regular "*.txt" files directly in `folder`, by name; false when it cannot be read.
bool TxtFiles(const std::string& folder, std::vector<std::string>& names, std::vector<std::string>* notRegular,
              std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(fs::u8path(LogFolderPath(folder)), ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) {
      error = ec.message();
      return false;
    }
    const std::string name = it->path().filename().u8string();
    if (!HasLogFileEnding(name)) continue;
    // A folder whose name ends in ".txt" is passed over silently; a link or other special entry is
    // reported when the caller gave a list for it.
    if (OwnType(it->path()) == fs::file_type::regular)
      names.push_back(name);
    else if (notRegular != nullptr && OwnType(it->path()) != fs::file_type::directory)
      notRegular->push_back(name);
  }
  // Directory order is unspecified, so sorting makes reports repeatable and settles which of two
  // logs of one monitor FindApprovedLog meets first.
  std::sort(names.begin(), names.end());
  if (notRegular != nullptr) std::sort(notRegular->begin(), notRegular->end());
  return true;
}

}  // namespace

bool LoadApprovedFolder(const std::string& folder, ApprovedFolder& approved, std::string& error) {
  // Clears what an earlier load left, so on failure the caller holds no old approvals, just the
  // path.
  approved = ApprovedFolder();
  approved.path = folder;
  std::error_code ec;
  if (!fs::is_directory(fs::u8path(folder), ec)) {
    error = "approved folder " + folder + ": " + (fs::exists(fs::u8path(folder), ec) ? "not a folder" : "not there");
    return false;
  }
  std::vector<std::string> names;
  std::vector<std::string> notRegular;
  std::string reason;
  if (!TxtFiles(folder, names, &notRegular, reason)) {
    error = "approved folder " + folder + ": cannot be read (" + reason + ")";
    return false;
  }
  // A file that cannot serve as an approval does not fail the load; it is listed with its reason,
  // so that DriftOfRecord and the audit can report it.
  for (const std::string& name : notRegular)
    approved.unusable.push_back({name, Join(folder, name) + ": not a regular file"});
  for (const std::string& name : names) {
    ApprovedLog log;
    log.fileName = name;
    log.path = Join(folder, name);
    std::string why;
    if (ReadLogFile(log.path, log.record, why))
      approved.logs.push_back(std::move(log));
    else
      approved.unusable.push_back({name, why});
  }
  // The entries come from two passes, special files first and unreadable logs after them, so they
  // are sorted again into one order by name.
  std::sort(approved.unusable.begin(), approved.unusable.end(),
            [](const UnusableApproval& a, const UnusableApproval& b) { return a.fileName < b.fileName; });
  return true;
}

// Returns a pointer into `approved.logs`, valid while that vector is unchanged; null when the
// record lacks its model or serial, or nothing matches. If two approved logs carry the same model
// and serial, the first in file name order wins.
const ApprovedLog* FindApprovedLog(const ApprovedFolder& approved, const ReadoutRecord& now) {
  if (MatchKey(now).empty()) return nullptr;
  for (const ApprovedLog& log : approved.logs)
    if (log.record.Serial() == now.Serial() && log.record.Type() == now.Type()) return &log;
  return nullptr;
}

ApprovalDrift DriftOfRecord(const ApprovedFolder& approved, const ReadoutRecord& now) {
  ApprovalDrift drift;
  // Without model and serial there is nothing to match by, so the drift goes back as constructed.
  if (MatchKey(now).empty()) return drift;
  const ApprovedLog* log = FindApprovedLog(approved, now);
  if (log == nullptr) {
    // Its approval may be there under its log's name, and not parse.
    const std::string name = now.Type() + " " + now.Serial() + kLogFileEnding;
    // An unusable log has no record to match, so its file name stands in: model "Orv L50" and
    // serial "123456" look for "Orv L50 123456.txt". An unusable file under another name leaves
    // the monitor NotApproved.
    for (const UnusableApproval& u : approved.unusable)
      if (u.fileName == name) {
        drift.state = ApprovalDrift::State::Unusable;
        drift.approvedLog = Join(approved.path, name);
        drift.unusable = u.reason;
        return drift;
      }
    drift.state = ApprovalDrift::State::NotApproved;
    return drift;
  }
  drift.approvedLog = log->path;
  const ReadoutRecord& was = log->record;
  for (int i = 0; i < kInfoLineCount; ++i) {
    // Model and serial are equal already, as the log was found by them.
    if (i == kInfoType || i == kInfoSerial) continue;
    const std::string& a = was.info[static_cast<size_t>(i)];
    const std::string& b = now.info[static_cast<size_t>(i)];
    // A line missing on one side is unknown rather than different; missing on both sides, it is
    // not mentioned at all.
    if (a.empty() || b.empty()) {
      if (!(a.empty() && b.empty())) drift.unknown.push_back(ShortLabel(kInfoLabels[i]));
    } else if (a != b) {
      drift.differences.push_back({kInfoLabels[i], a, b});
    }
  }
  if (!was.parametersRead || !now.parametersRead) {
    drift.rowsNotRead = true;
  } else {
    for (int row = 0; row < kParameterCount; ++row) {
      const ReadoutRow& a = was.rows[static_cast<size_t>(row)];
      const ReadoutRow& b = now.rows[static_cast<size_t>(row)];
      // Unlike the info lines, a row without a value on both sides is unknown too. The label and
      // the row number are added together, and after all info lines, because UnknownText finds the
      // row labels by counting back from the end of `unknown`.
      if (!a.value || !b.value) {
        drift.unknown.push_back(ShortLabel(ParameterLabel(row)));
        drift.unknownRows.push_back(row);
      } else if (a.text != b.text)
        drift.differences.push_back({ParameterLabel(row), a.text, b.text});
    }
  }
  // Unknown values do not make a drift Changed: a record with three unknown rows and no differing
  // text is Same, and DriftText lists the unknowns beside it.
  drift.state = drift.differences.empty() ? ApprovalDrift::State::Same : ApprovalDrift::State::Changed;
  return drift;
}

bool ApprovalAudit::Differs() const {
  if (!notRead.empty() || !unusable.empty()) return true;
  return std::any_of(drifts.begin(), drifts.end(), [](const ApprovalDrift& d) { return d.Counts(); });
}

// Gives one drift per record, in the order of `records`, whose pointers must not be null.
// `notRead` holds indexes into `approved.logs`, so it is meaningful only together with the same,
// unchanged ApprovedFolder.
ApprovalAudit AuditAgainstApproved(const ApprovedFolder& approved, const std::vector<const ReadoutRecord*>& records,
                                   bool listNotRead) {
  ApprovalAudit audit;
  audit.unusable = approved.unusable;
  std::set<std::string> read;
  for (const ReadoutRecord* record : records) {
    audit.drifts.push_back(DriftOfRecord(approved, *record));
    read.insert(MatchKey(*record));
  }
  if (listNotRead)
    for (size_t i = 0; i < approved.logs.size(); ++i)
      if (read.count(MatchKey(approved.logs[i].record)) == 0) audit.notRead.push_back(i);
  return audit;
}

bool LogsToApprove(const std::string& dir, const std::vector<std::string>& selectors, std::vector<std::string>& logs,
                   std::vector<std::string>& problems) {
  // Callers may pass a list that already holds problems; the result tells only whether this call
  // added one.
  const size_t before = problems.size();
  std::vector<std::string> names;
  std::string reason;
  const bool listed = TxtFiles(dir, names, nullptr, reason);
  const std::string shown = LogFolderPath(dir);
  std::set<std::string> taken;
  // Selectors may overlap, as a serial and the name of its log do; the same path is taken once, at
  // its first place.
  const auto add = [&](const std::string& path) {
    if (taken.insert(path).second) logs.push_back(path);
  };
  // The logs of the folder with their records, read once.
  std::vector<std::pair<std::string, ReadoutRecord>> folderLogs;
  if (listed) {
    for (const std::string& name : names) {
      ReadoutRecord record;
      std::string why;
      // A file that does not read as a log is skipped without a problem here, since nobody named
      // it; named as a selector, it is reported below.
      if (ReadLogFile(Join(dir, name), record, why)) folderLogs.emplace_back(Join(dir, name), std::move(record));
    }
  }
  const std::string unreadable = shown + ": cannot be read (" + reason + ")";
  if (selectors.empty()) {
    if (!listed) {
      problems.push_back(unreadable);
    } else if (folderLogs.empty()) {
      problems.push_back(shown + ": no log file to approve");
    }
    for (const auto& log : folderLogs) add(log.first);
    return problems.size() == before;
  }
  for (const std::string& selector : selectors) {
    if (IsSerialNumber(selector)) {
      if (!listed) {
        problems.push_back(unreadable);
        continue;
      }
      bool any = false;
      // Every log of the serial is taken, not just the first, since two models may share a number.
      for (const auto& log : folderLogs)
        if (log.second.Serial() == selector) {
          add(log.first);
          any = true;
        }
      if (!any) {
        problems.push_back(shown + ": no log of serial ");
        problems.back() += selector;
      }
      continue;
    }
    // A log file: with its folder, or in dir.
    std::string path = selector;
    std::error_code ec;
    // A path that exists as given wins. Otherwise a bare name such as "a.txt" is looked for in
    // `dir`, while "sub/a.txt" stays as it is and fails with its own path in the message.
    if (!fs::exists(fs::u8path(path), ec) && fs::u8path(selector).parent_path().empty()) path = Join(dir, selector);
    ReadoutRecord record;
    std::string why;
    if (ReadLogFile(path, record, why))
      add(path);
    else
      problems.push_back(why);
  }
  return problems.size() == before;
}

// Counts the logs whose approval exists with other bytes. A log without a readable approval, or
// one that cannot be read itself, does not count. It changes nothing, but must run before
// ApproveLogs, after which the copied files are equal.
size_t ApprovalsReplaced(const std::string& approvedFolder, const std::vector<std::string>& logs) {
  size_t replaced = 0;
  for (const std::string& log : logs) {
    std::string now;
    std::string was;
    if (ReadBytes(Join(approvedFolder, FileNameOf(log)), was) && ReadBytes(log, now) && was != now) ++replaced;
  }
  return replaced;
}

bool ApproveLogs(const std::vector<std::string>& logs, const std::string& approvedFolder,
                 std::vector<ApprovalResult>& results) {
  bool good = true;
  std::error_code ec;
  // The error is not looked at here: if the folder is still missing, creating the temporary file
  // fails and each log reports it.
  fs::create_directories(fs::u8path(approvedFolder), ec);
  for (const std::string& log : logs) {
    ApprovalResult result;
    result.log = log;
    result.approved = Join(approvedFolder, FileNameOf(log));
    std::string bytes;
    ReadoutRecord record;
    std::string why;
    if (!ReadBytes(log, bytes)) {
      result.error = log + ": cannot be read";
    } else if (!ParseLog(bytes, log, record, why)) {
      result.error = why;
    } else {
      std::string was;
      const bool there = ReadBytes(result.approved, was);
      // An identical approval is left alone, which keeps its modification time and adds no
      // needless copy to its history.
      if (there && was == bytes) {
        result.kind = ApprovalResult::Kind::Unchanged;
      } else {
        SaveOptions options;
        options.keepHistory = true;
        FileReplacement copy(result.approved, options);
        // The steps must run in this order, and the first failure stops them; `copy` then removes
        // its temporary file and the earlier approval stays.
        if (copy.Begin() && copy.Write(bytes) && copy.Commit())
          result.kind = there ? ApprovalResult::Kind::Replaced : ApprovalResult::Kind::New;
        else
          result.error = result.approved + ": could not be written";
      }
    }
    // The failing branches set just the error and leave `kind` at its initial value. One failed
    // log does not stop the others, and each log gets a result in the order given.
    if (result.kind == ApprovalResult::Kind::Failed) good = false;
    results.push_back(std::move(result));
  }
  return good;
}

std::string MonitorIdentityText(const ReadoutRecord& record) {
  std::string text = TextOrNone(record.Type()) + " " + TextOrNone(record.Serial());
  return text;
}

std::string ApprovedNotReadText(const ApprovedLog& log) {
  return log.fileName + " (" + TextOrNone(log.record.Position()) + ")";
}

std::string UnknownText(const ApprovalDrift& drift) {
  // The row labels are the tail of `unknown`. With 5 entries and 4 unknown rows, the first entry
  // is an info line and stays as it is, and the 4 labels shrink to one text of row ranges; up to 3
  // rows keep their labels. When the rows were not read, the tail is empty.
  const auto firstRow = drift.unknown.end() - static_cast<std::ptrdiff_t>(drift.unknownRows.size());
  std::vector<std::string> names(drift.unknown.begin(), firstRow);
  if (drift.rowsNotRead)
    names.emplace_back("every parameter row (not read)");
  else if (drift.unknownRows.size() > 3)
    names.push_back(RowRanges(drift.unknownRows));
  else
    names.insert(names.end(), firstRow, drift.unknown.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::string DriftText(const ApprovalDrift& drift, const ReadoutRecord& now) {
  std::string text;
  switch (drift.state) {
    case ApprovalDrift::State::NotIdentified:
      return text;
    case ApprovalDrift::State::NotApproved:
      return "no approved log of " + MonitorIdentityText(now) + "\n";
    case ApprovalDrift::State::Unusable:
      return "its approved log is unusable: " + drift.unusable + "\n";
    case ApprovalDrift::State::Same:
    case ApprovalDrift::State::Changed:
      break;
  }
  if (!drift.differences.empty()) {
    // The column is as wide as its longest approved text, but at least the 8 characters of its
    // heading. Old texts "12" and "Version 1.20" give a width of 12, and the new texts start two
    // spaces after it.
    size_t width = std::string("approved").size();
    for (const RecordDifference& d : drift.differences) width = std::max(width, TextOrNone(d.oldText).size());
    text += LabelledLine("", StringPrintf("%-*s  now", static_cast<int>(width), "approved")) + "\n";
    for (const RecordDifference& d : drift.differences)
      text += LabelledLine(d.label, StringPrintf("%-*s  %s", static_cast<int>(width), TextOrNone(d.oldText).c_str(),
                                                 TextOrNone(d.newText).c_str())) +
              "\n";
  }
  const std::string unknown = UnknownText(drift);
  if (!unknown.empty()) text += "unknown (no value to compare): " + unknown + "\n";
  const size_t n = drift.differences.size();
  text += n == 0 ? std::string("no differences\n") : std::to_string(n) + (n == 1 ? " difference\n" : " differences\n");
  return text;
}
