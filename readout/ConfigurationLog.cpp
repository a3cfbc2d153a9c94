#include <cstdio>
#include <string>

#include "Readout.h"

namespace {

// Line ends are written as CR LF explicitly, so the file has the same bytes on every platform.
bool WriteText(std::FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool WriteList(std::FILE* file, Readout& dialog, ReadoutList list) {
  bool complete = true;
  const int count = dialog.ListLineCount(list);
  for (int i = 0; i < count; ++i) complete = WriteText(file, dialog.ListLine(list, i) + "\r\n") && complete;
  return complete;
}

}  // namespace

bool WriteConfigurationLog(Readout& dialog) {
  std::string path = dialog.m_szLogFileName;
  if (!dialog.m_logFolder.empty()) path = dialog.m_logFolder + "/" + path;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;

  bool complete = WriteText(file, "Orv Monitor Configuration:\r\n\r\n");
  complete = WriteList(file, dialog, ReadoutList::Info) && complete;
  WriteText(file, "\r\n");
  complete = WriteList(file, dialog, ReadoutList::Parameters) && complete;
  // A log that did not reach the disk must not be reported as stored.
  complete = std::fflush(file) == 0 && complete;
  complete = std::fclose(file) == 0 && complete;
  return complete;
}
