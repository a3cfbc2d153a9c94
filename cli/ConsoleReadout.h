#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ListKeepingReadout.h"
#include "ReadoutRecord.h"

// A parameter row's progress as a bar `width` characters wide, rows counted from 1:
// "[#########...........] 25/49 STEP" for row 24 at width 20. One read-out's line and a set's
// live line per monitor show it.
std::string ProgressBarText(int row, int width, const std::string& step);

// The read-out on a terminal: status texts on stderr as they are set (on a terminal the 49
// parameter rows as one progress bar instead), the lists kept for printing at the end.
class ConsoleReadout : public ListKeepingReadout {
 public:
  ConsoleReadout(std::FILE* statusOut, bool quiet, bool progressBar);

  void SetStatusText(const std::string& text) override;
  void OnParameterRow(int row) override { m_row = row; }
  // Reads the log about to be replaced, for the changes since the last read-out; an earlier
  // file that is not a log is named on the status output and replaced as before.
  void BeforeLogStored() override;

  const std::string& LastStatus() const { return lastStatus.text; }
  // Ends a progress bar line that is still open.
  void FinishProgress();
  // What the earlier log of this monitor showed against this read-out.
  const ChangesSinceLastReadout& Changes() const { return m_changes; }

 private:
  std::FILE* m_out;
  bool m_quiet;
  bool m_progressBar;
  bool m_progressOpen = false;
  int m_row = -1;  // the parameter row whose status text comes next; -1 for any other text
  ChangesSinceLastReadout m_changes;
};
