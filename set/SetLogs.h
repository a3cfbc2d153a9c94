#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

class RunLock;

// Where a set keeps its read-outs' logs until all have ended: a hidden folder
// ".veltrask-set-XXXXXXXX" in the log folder, a numbered folder for each monitor inside it, and
// the run's lock file. Equal log names cannot overwrite each other there, and a stopped read-out
// leaves no part of a log in the log folder.
class SetWorkFolder {
 public:
  SetWorkFolder();
  // Removes the folder and everything in it.
  ~SetWorkFolder();
  SetWorkFolder(const SetWorkFolder&) = delete;
  SetWorkFolder& operator=(const SetWorkFolder&) = delete;

  // Removes the hidden folders that killed runs left in `folder` (those no running set holds;
  // nothing else there is touched), then creates this run's with `members` monitor folders.
  // False when the folder cannot be written.
  bool Create(const std::string& folder, size_t members);
  void Remove();

  const std::string& Path() const { return m_path; }
  // The folder the read-out of monitor `i` (from 0) stores its log in.
  std::string MemberFolder(size_t i) const;
  // The names of the hidden folders Create removed, and of those it left to a set still running.
  const std::vector<std::string>& Removed() const { return m_removed; }
  const std::vector<std::string>& InUse() const { return m_inUse; }

 private:
  void ClearLeftovers(const std::string& folder);

  std::string m_path;
  std::unique_ptr<RunLock> m_lock;
  std::vector<std::string> m_removed;
  std::vector<std::string> m_inUse;
};

// The prefix of a work folder's name.
extern const char* const kSetWorkFolderPrefix;

// Whether a read-out's log name is a plain file name: no folder in it, not "." or "..".
bool IsPlainFileName(const std::string& name);

// A name for a log whose name an earlier monitor of the set already took: the name with the
// monitor's name behind it ("Unidentified 0 (COM5).txt"), numbered when that is taken too
// ("Unidentified 0 (COM5 2).txt"); characters no file name may hold become '_'.
std::string DistinctLogName(const std::string& name, const std::string& monitorName,
                            const std::set<std::string>& taken);

// Puts the finished log at `from` (the read-out flushed it to the disk) in its place `to`, as a
// single read-out stores its log: an earlier file there that this user may not write is refused
// and kept; with `keepHistory` the earlier file is kept in the folder's history; the folder is
// flushed after the move. False, with `to` as it was, when the log could not be stored. Every
// log of a set is placed through here.
bool PlaceLog(const std::string& from, const std::string& to, bool keepHistory);
