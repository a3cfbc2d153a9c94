#include <string>

#include "FileReplacement.h"
#include "Readout.h"

namespace {

// Line ends are written as CR LF explicitly, so the file has the same bytes on every platform.
bool WriteList(FileReplacement& file, Readout& dialog, ReadoutList list) {
  bool complete = true;
  const int count = dialog.ListLineCount(list);
  for (int i = 0; i < count; ++i) complete = file.Write(dialog.ListLine(list, i) + "\r\n") && complete;
  return complete;
}

}  // namespace

bool WriteConfigurationLog(Readout& dialog) {
  std::string path = dialog.m_szLogFileName;
  if (!dialog.m_logFolder.empty()) path = dialog.m_logFolder + "/" + path;
  // The log takes the earlier one's place only once it is whole on the disk: a save that fails
  // or is cut off leaves the earlier log as it was, never a partial one under its name.
  SaveOptions options;
  options.keepHistory = dialog.m_keepLogHistory;
  FileReplacement file(path, options);
  if (!file.Begin()) return false;

  bool complete = file.Write("Orv Monitor Configuration:\r\n\r\n");
  complete = WriteList(file, dialog, ReadoutList::Info) && complete;
  complete = file.Write("\r\n") && complete;
  complete = WriteList(file, dialog, ReadoutList::Parameters) && complete;
  return complete && file.Commit();
}
