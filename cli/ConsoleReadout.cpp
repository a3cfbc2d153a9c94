/*
 * Shows one read-out's progress on the status output. OnParameterRow marks that the next status
 * text belongs to a row, and SetStatusText uses up that mark to choose between bar and plain text.
 * An open bar line has to be ended by FinishProgress before other output.
 */
#include "ConsoleReadout.h"

#include "ConfigurationLog.h"
#include "Names.h"
#include "PortAddress.h"
#include "TextFormat.h"

namespace {

constexpr int kBarWidth = 30;

}  // namespace

std::string ProgressBarText(int row, int width, const std::string& step) {
  // `row` counts from 0 and the division rounds down: with 49 rows, row 24 at width 30 fills 720 /
  // 49 = 14 places. A row outside the range would make one of the lengths negative.
  const int filled = row * width / kParameterCount;
  return StringPrintf("[%s%s] %2d/%d %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                      std::string(static_cast<size_t>(width - filled), '.').c_str(), row + 1, kParameterCount,
                      step.c_str());
}

ConsoleReadout::ConsoleReadout(std::FILE* statusOut, bool quiet, bool progressBar)
    : m_out(statusOut), m_quiet(quiet), m_progressBar(progressBar) {}

void ConsoleReadout::SetStatusText(const std::string& text) {
  const int row = m_row;
  // Cleared even when quiet, so a row marks one text only.
  m_row = -1;
  if (m_quiet) return;
  if (m_progressBar && row >= 0) {
    // One line that fills up, instead of 49 two-line texts.
    std::fprintf(m_out, "\r\033[K%s", ProgressBarText(row, kBarWidth, ParameterStepText(row)).c_str());
    m_progressOpen = true;
  } else {
    FinishProgress();
    std::fprintf(m_out, "%s%s", text.c_str(), !text.empty() && text.back() == '\n' ? "" : "\n");
  }
  // The bar has no line end, so a buffered stream could hold it back.
  std::fflush(m_out);
}

void ConsoleReadout::FinishProgress() {
  if (!m_progressOpen) return;
  std::fprintf(m_out, "\n");
  m_progressOpen = false;
}

void ConsoleReadout::BeforeLogStored() {
  m_changes =
      ChangesSinceLastReadoutOf(LogFilePath(logFolder, logFileName), RecordOfReadout(*this, ComPortName(comPort)));
  if (!m_changes.notALog.empty()) {
    FinishProgress();
    // Shown even with --quiet: a file is about to be replaced that held something else.
    std::fprintf(m_out, "The earlier file is not a log and is %s: %s\n",
                 keepLogHistory ? "kept in history" : "replaced", m_changes.notALog.c_str());
    std::fflush(m_out);
  }
}
