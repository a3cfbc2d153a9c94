/*
 * Feeds an EnsembleRows table hand-made port lists, settings texts and read-out events, then
 * compares the texts it would show: cells, details, status line and findings. A run goes through
 * the table in a fixed order: ports are set and checked, Start returns the rows of the set, events
 * arrive per row and close with OnEnded, OnFindings brings the comparison, and Finish (or Refuse)
 * ends the set. Events name a row by its index in the list, so the tests depend on where SetPorts
 * puts a port. The helpers in the unnamed namespace build records, results and set file entries
 * and flatten them to strings, so that a failed comparison prints readable text.
 */
#include "EnsembleRows.h"

#include <gtest/gtest.h>

#include "EnsembleWorker.h"
#include "ExitStatus.h"
#include "ParameterFormat.h"

namespace {

// A finished read-out's record: identity and versions as the list shows them.
ReadoutRecord Record(const std::string& position, const std::string& serial) {
  ReadoutRecord r;
  // The record holds the type before the position, while the table's cells show the position
  // first; keep the two orders apart when a column is added.
  r.info = {"Orv L50", position, serial, "1.0", "1.2", "1.5", "1.1"};
  r.parametersRead = true;
  return r;
}

// Leaves changes at its defaults, so no earlier log is known and the Changes column says "new".
// Tests that need differences fill in result.changes after the call.
EnsembleRowResult Done(const std::string& position, const std::string& serial, const std::string& logFile) {
  EnsembleRowResult result;
  result.phase = RowPhase::Done;
  result.ending = "done";
  result.record = Record(position, serial);
  result.logFile = logFile;
  return result;
}

// Entries of a set file as lines, "COM1 COM1 label", to compare.
std::vector<std::string> Lines(const std::vector<EnsembleFileEntry>& entries) {
  // An entry without a label still gets the blank before it, which is why expected lines such as
  // "COM1 COM1 " end in a space.
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const EnsembleFileEntry& e : entries) lines.push_back(e.comName + " " + e.address + " " + e.label);
  return lines;
}

EnsembleFileEntry Entry(const std::string& comName, const std::string& address, const std::string& label) {
  EnsembleFileEntry e;
  e.comName = comName;
  e.address = address;
  e.label = label;
  return e;
}

// The cast needs the values of EnsembleColumn to run from 0 without gaps up to
// kEnsembleColumnCount - 1. The cells come in that order, so a new column changes the lists
// compared with this.
std::vector<std::string> Cells(const EnsembleRows& rows, size_t row) {
  std::vector<std::string> cells;
  cells.reserve(kEnsembleColumnCount);
  for (int c = 0; c < kEnsembleColumnCount; ++c) cells.push_back(rows.CellText(row, static_cast<EnsembleColumn>(c)));
  return cells;
}

// COM1 to COM9 and COM12, COM3 and COM5 checked.
EnsembleRows ThreePorts() {
  // The row indexes used throughout follow from this list: COM1 to COM9 take rows 0 to 8, so COM3
  // is row 2 and COM5 row 4, and COM12 comes after them as row 9. A port added later starts at row
  // 10.
  EnsembleRows rows;
  rows.SetPorts({{"COM3", "\\Device\\Serial2"}, {"COM5", "\\Device\\Serial4"}, {"COM12", "\\Device\\VCP0"}});
  rows.CheckStored("COM3;COM5");
  return rows;
}

// COM1 to COM9 have rows whether the system reports them or not, so 9 fixed rows plus COM12 and
// the device path make 11. COM3 is in the list given here but gets no second row.
TEST(EnsembleRowsTest, PortsAreComOneToNineThenTheOthersPresent) {
  EnsembleRows rows;
  rows.SetPorts({{"COM3", "\\Device\\Serial2"}, {"COM12", "\\Device\\VCP0"}, {"", "/dev/ttyUSB0"}});
  ASSERT_EQ(rows.Count(), 11u);
  EXPECT_EQ(rows.Rows()[0].port, "COM1");
  EXPECT_EQ(rows.Rows()[2].device, std::nullopt);
  EXPECT_EQ(rows.Rows()[9].port, "COM12");
  EXPECT_EQ(rows.Rows()[9].device, std::nullopt) << "a COM name says which device";
  // A device without a COM name is named and reached by its path.
  EXPECT_EQ(rows.Rows()[10].port, "/dev/ttyUSB0");
  EXPECT_EQ(rows.Rows()[10].device, PortAddress::OfDevice("/dev/ttyUSB0"));

  // A new list keeps the checks of the ports that stay.
  rows.CheckStored("COM2;COM12;/dev/ttyUSB0");
  // The device path is missing from this list, so its row goes and its check with it; COM2 stays
  // checked although the system does not report it, because COM1 to COM9 keep their rows.
  rows.SetPorts({{"COM12", "\\Device\\VCP0"}});
  EXPECT_EQ(rows.Count(), 10u);
  EXPECT_EQ(rows.CheckedText(), "COM2;COM12");
}

TEST(EnsembleRowsTest, StoredChecksRoundTripAndUnknownNamesAreDropped) {
  EnsembleRows rows = ThreePorts();
  EXPECT_EQ(rows.CheckedText(), "COM3;COM5");
  // The stored text replaces the earlier checks, so COM3 and COM5 are unchecked. COM77 has no row
  // and the empty part between the two semicolons names nothing; both are passed over. The text
  // comes back in row order, not in the order given.
  rows.CheckStored("COM12;COM77;;COM1");
  EXPECT_EQ(rows.CheckedText(), "COM1;COM12");
  rows.CheckStored("");
  EXPECT_EQ(rows.CheckedText(), "");
  EXPECT_FALSE(rows.CanReadOut());
}

TEST(EnsembleRowsTest, NetworkPortsAreAddedStoredAndKeptAcrossANewList) {
  EnsembleRows rows = ThreePorts();
  std::string error;
  // The scheme is given in capitals on purpose: the row is named by the address as it is printed,
  // in small letters, and that name is what later finds a duplicate.
  ASSERT_TRUE(rows.AddNetworkPort("RFC2217://rack-4:7102", error)) << error;
  ASSERT_TRUE(rows.AddNetworkPort("tcp://[::1]:7101", error)) << error;
  ASSERT_EQ(rows.Count(), 12u);
  EXPECT_EQ(rows.Rows()[10].port, "rfc2217://rack-4:7102") << "named as it is printed, once";
  EXPECT_EQ(rows.Rows()[10].device->Text(), "rfc2217://rack-4:7102");
  // An added network port is checked at once, without a call of SetChecked.
  EXPECT_EQ(rows.CheckedText(), "COM3;COM5;rfc2217://rack-4:7102;tcp://[::1]:7101");

  // The same address again checks its row instead of adding a second.
  rows.SetChecked(10, false);
  // The row was unchecked just before, so the check seen below comes from this call and not from
  // the first one.
  ASSERT_TRUE(rows.AddNetworkPort("rfc2217://rack-4:7102", error));
  EXPECT_EQ(rows.Count(), 12u);
  EXPECT_TRUE(rows.Rows()[10].checked);

  // A local port or a bad address is no network row; nothing is added.
  EXPECT_FALSE(rows.AddNetworkPort("/dev/ttyUSB0", error));
  // The error text begins with the address as it was given, so the message makes sense on its own.
  EXPECT_EQ(error, "/dev/ttyUSB0: not a network port; give rfc2217://HOST:PORT or tcp://HOST:PORT");
  EXPECT_FALSE(rows.AddNetworkPort("tcp://rack-4", error));
  EXPECT_EQ(error, "tcp://rack-4: no port after the host");
  EXPECT_EQ(rows.Count(), 12u);

  // A new list of the system's ports keeps them, with their checks.
  rows.SetPorts({{"COM3", "\\Device\\Serial2"}});
  // COM12 is gone from the new list, so the network rows move up from 10 and 11 to 9 and 10.
  // Indexes taken before a SetPorts must not be used after it.
  EXPECT_EQ(rows.CheckedText(), "COM3;COM5;rfc2217://rack-4:7102;tcp://[::1]:7101");

  // The settings: the addresses and the checks, as the window stores and reads them.
  EnsembleRows again;
  again.SetPorts({});
  // The stored text gets two bad parts at its end: an address without a port and a local device.
  // Neither makes a row nor spoils the good addresses before them.
  again.AddStoredNetworkPorts(rows.NetworkPortsText() + ";tcp://broken;/dev/ttyS0");
  // Comes after the network ports are added, because a check for a name without a row is dropped.
  again.CheckStored(rows.CheckedText());
  EXPECT_EQ(again.NetworkPortsText(), "rfc2217://rack-4:7102;tcp://[::1]:7101");
  EXPECT_EQ(again.CheckedText(), rows.CheckedText());

  // Only a network row goes, and not while a set runs.
  EXPECT_FALSE(rows.RemoveNetworkPort(2));
  // Row 9 is a network row here, so the refusal that follows comes from the running set alone; the
  // same call succeeds after Finish. Taking a row out during a set would shift the indexes that
  // its events use.
  rows.Start();
  EXPECT_FALSE(rows.RemoveNetworkPort(9));
  rows.Finish();
  EXPECT_TRUE(rows.RemoveNetworkPort(9));
  EXPECT_EQ(rows.NetworkPortsText(), "tcp://[::1]:7101");
}

TEST(EnsembleRowsTest, LabelsAreOneLineAndKeptInTheSettings) {
  EnsembleRows rows = ThreePorts();
  // Blanks at both ends go and the tab inside becomes one space. That keeps a label free of the
  // tabs and line breaks that part the fields and lines of LabelsText.
  rows.SetLabel(2, "  Studio A\tleft\r\n ");
  rows.SetLabel(4, "Régie B – droite");
  EXPECT_EQ(rows.Rows()[2].label, "Studio A left");
  EXPECT_EQ(rows.CellText(2, EnsembleColumn::Label), "Studio A left");
  EXPECT_EQ(rows.CellText(4, EnsembleColumn::Label), "Régie B – droite") << "UTF-8 as it is";
  EXPECT_EQ(rows.DetailsText(2), "COM3 (Studio A left)\n\nNot read out yet.\n");
  rows.SetLabel(4, " \t ");
  EXPECT_EQ(rows.Rows()[4].label, "") << "blanks only: no label";

  // The settings hold label and set name per port; a port that is gone is skipped.
  std::string error;
  ASSERT_TRUE(rows.AddNetworkPort("rfc2217://rack-4:7102", error));
  rows.SetLabel(10, "Rack 4");
  EnsembleRows again;
  again.SetPorts({{"COM3", "\\Device\\Serial2"}});
  again.AddStoredNetworkPorts(rows.NetworkPortsText());
  // Adds lines a damaged or outdated settings text may hold: a port without a row, an empty line
  // and a line without a tab. None of them may disturb the good lines before them.
  again.AddStoredLabels(rows.LabelsText() + "\nCOM77\tgone\t\n\nno tab");
  EXPECT_EQ(again.Rows()[2].label, "Studio A left");
  // The label was set on row 10 and comes back on row 9, since this list has no COM12: stored
  // labels are matched by the port's name, not by its row.
  EXPECT_EQ(again.Rows()[9].label, "Rack 4");
  EXPECT_EQ(again.LabelsText(), rows.LabelsText());
}

// What Save writes and Open reads: the checked rows with their COM names, addresses and labels.
TEST(EnsembleRowsTest, SetEntriesAreTheCheckedRowsAndOpenRestoresThem) {
  EnsembleRows rows;
  rows.SetPorts({{"COM12", "\\Device\\VCP0"}, {"", "/dev/ttyUSB0"}});
  std::string error;
  ASSERT_TRUE(rows.AddNetworkPort("rfc2217://rack-4:7101", error));
  ASSERT_TRUE(rows.AddNetworkPort("tcp://rack-4:7102", error));
  rows.CheckStored("COM1;COM3;COM12;/dev/ttyUSB0;rfc2217://rack-4:7101;tcp://rack-4:7102");
  rows.SetLabel(2, "Studio A left");
  rows.SetLabel(12, "Studio A sub");
  // A COM port is named as itself; the others take the lowest names no line has.
  const std::vector<std::string> saved = {
      "COM1 COM1 ",         "COM3 COM3 Studio A left",     "COM12 COM12 ",
      "COM2 /dev/ttyUSB0 ", "COM4 rfc2217://rack-4:7101 ", "COM5 tcp://rack-4:7102 Studio A sub",
  };
  // COM1, COM3 and COM12 name themselves first. The device path then gets COM2, the lowest name
  // left, and the network ports COM4 and COM5, as COM3 is taken.
  EXPECT_EQ(Lines(rows.SetEntries()), saved);

  // Opened in a window with other network ports, other checks and labels: those go.
  EnsembleRows other;
  other.SetPorts({{"", "/dev/ttyUSB0"}});
  ASSERT_TRUE(other.AddNetworkPort("tcp://elsewhere:1", error));
  other.CheckStored("COM2;COM9");
  other.SetLabel(8, "old label");
  ASSERT_TRUE(other.OpenEntries(rows.SetEntries()));
  // Save after Open writes the same set, in the order of the list.
  EXPECT_EQ(Lines(other.SetEntries()),
            (std::vector<std::string>{saved[0], saved[1], saved[3], saved[2], saved[4], saved[5]}));
  // COM12 now follows the device path, because this system does not report it and its row was
  // added by the opened set. In the first window it was a port of the system and stood before the
  // path.
  EXPECT_EQ(other.CheckedText(), "COM1;COM3;/dev/ttyUSB0;COM12;rfc2217://rack-4:7101;tcp://rack-4:7102");
  EXPECT_EQ(other.NetworkPortsText(), "rfc2217://rack-4:7101;tcp://rack-4:7102");
  EXPECT_EQ(other.Rows()[8].label, "");
  // The row is looked up by name because its index depends on what was opened. Find gives an index
  // below Count when there is such a row, which the assertion checks before the index is used.
  const size_t com12 = other.Find("COM12");
  ASSERT_LT(com12, other.Count()) << "a port this system lacks gets a row of its own";
  EXPECT_TRUE(other.Rows()[com12].fromSetFile);
  EXPECT_TRUE(other.RemoveNetworkPort(com12)) << "and it can be removed as a network row can";

  // Names a file gave are kept, also across the settings; a name taken by a row before is not.
  EnsembleRows third;
  third.SetPorts({});
  // The names are crossed on purpose: the file calls the port COM3 "COM1". While the row COM1 is
  // unchecked the name is free, so COM3 keeps it in the entries that are written.
  ASSERT_TRUE(third.OpenEntries({Entry("COM7", "rfc2217://rack-4:7101", "left"), Entry("COM1", "COM3", "right"),
                                 Entry("COM2", "tcp://rack-4:7102", "")}));
  EXPECT_EQ(Lines(third.SetEntries()), (std::vector<std::string>{"COM1 COM3 right", "COM7 rfc2217://rack-4:7101 left",
                                                                 "COM2 tcp://rack-4:7102 "}));
  EnsembleRows restarted;
  restarted.SetPorts({});
  // The restart goes through the three settings texts alone. Ports come first, since checks and
  // labels of names without a row are dropped; the labels text also carries the set names, without
  // which COM3 would be saved as "COM3" and not as "COM1".
  restarted.AddStoredNetworkPorts(third.NetworkPortsText());
  restarted.CheckStored(third.CheckedText());
  restarted.AddStoredLabels(third.LabelsText());
  EXPECT_EQ(Lines(restarted.SetEntries()), Lines(third.SetEntries()));
  // With COM1 checked, two rows claim the name "COM1". The port that really has that name wins,
  // and COM3 falls back to its own.
  third.SetChecked(0, true);
  EXPECT_EQ(Lines(third.SetEntries())[0], "COM1 COM1 ");
  EXPECT_EQ(Lines(third.SetEntries())[1], "COM3 COM3 right") << "COM1 is COM1's own; COM3 then is its own";

  // Not while a set runs.
  third.Start();
  // An empty set would clear the checks if it were taken, so the unchanged text below shows that a
  // refused open alters nothing.
  EXPECT_FALSE(third.OpenEntries({}));
  EXPECT_EQ(third.CheckedText(), "COM1;COM3;rfc2217://rack-4:7101;tcp://rack-4:7102");
}

TEST(EnsembleRowsTest, ReadOutIsOfferedWithACheckedPortAndNoSetRunning) {
  EnsembleRows rows = ThreePorts();
  EXPECT_TRUE(rows.CanReadOut());
  // Start returns the indexes of the checked rows in list order; these are the rows whose events
  // the table then expects.
  EXPECT_EQ(rows.Start(), (std::vector<size_t>{2, 4}));
  EXPECT_TRUE(rows.Running());
  EXPECT_FALSE(rows.CanReadOut());
  rows.Finish();
  EXPECT_TRUE(rows.CanReadOut());
}

TEST(EnsembleRowsTest, StateFollowsTheReadOut) {
  EnsembleRows rows = ThreePorts();
  rows.Start();
  EXPECT_EQ(rows.StateText(2), "waiting");
  EXPECT_EQ(rows.StateText(0), "") << "a row outside the set says nothing";
  // Each event in turn, and the State column after it.
  struct Step {
    const char* label;
    // Rows count from 0 here and from 1 in the State column, so 0 shows as "(1/49)" and 48 as
    // "(49/49)".
    int parameterRow;  // -1: a status text
    ReadoutStatus status;
    const char* state;
  } steps[] = {
      {"opening", -1, ProgressStatus("Opening Com port 3"), "Opening Com port 3"},
      {"boot mode", -1, ProgressStatus("Setting monitor in Boot mode"), "Setting monitor in Boot mode"},
      {"first row", 0, ProgressStatus("Reading Global parameter: Volume"), "Reading Global parameter: Volume (1/49)"},
      {"last row", 48, ProgressStatus("Reading Local parameter: "), "Reading Local parameter:  (49/49)"},
      // The count belongs to the row's own text only.
      {"after the rows", -1, ProgressStatus("Setting monitor in Application mode"),
       "Setting monitor in Application mode"},
      {"an error text", -1, ErrorStatus("Error communicating with monitor.\nCouldn't set monitor in Test mode"),
       "Error communicating with monitor. Couldn't set monitor in Test mode"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    // The parameter row is told before the status text it belongs to. The count is attached to
    // that next text and is gone with the one after, as the step "after the rows" checks.
    if (s.parameterRow >= 0) rows.OnParameterRow(2, s.parameterRow);
    // An error text may have two lines; the State cell shows them as one, with a space for the
    // line break.
    rows.OnStatus(2, s.status);
    EXPECT_EQ(rows.StateText(2), s.state);
  }
  rows.OnPosition(4, "R Front");
  EXPECT_EQ(rows.CellText(4, EnsembleColumn::Position), "R Front") << "the position shows before the read-out ends";

  rows.OnEnded(2, Done("L Front", "505", "Orv L50 505.txt"));
  // "new" stands in the Changes column because the result tells of no earlier log. The empty cell
  // before "done" is the Approved column, with no approved folder set.
  EXPECT_EQ(Cells(rows, 2), (std::vector<std::string>{"COM3", "", "L Front", "Orv L50", "505", "1.0", "1.2", "1.5",
                                                      "1.1", "new", "", "done"}));
}

TEST(EnsembleRowsTest, EndingsAndChangesColumn) {
  EnsembleRows rows = ThreePorts();
  rows.Start();
  EnsembleRowResult changed = Done("L Front", "505", "Orv L50 505.txt");
  changed.changes.earlierLog = true;
  // The Changes column counts these entries, so a parameter and a version that differ make "2".
  // Each entry holds the label, the earlier value and the new one.
  changed.changes.differences = {{" 0 Volume:", "100", "90"}, {"APPL Ver.:", "1.4", "1.5"}};
  rows.OnEnded(2, changed);
  EnsembleRowResult stopped;
  stopped.phase = RowPhase::Stopped;
  stopped.ending = "stopped, may be left in Test mode: a new read-out brings it back";
  rows.OnPosition(4, "R Front");
  // The stopped result carries an empty record. The position must therefore come from the
  // OnPosition before it, and an ending without a record must not wipe it.
  rows.OnEnded(4, stopped);
  EXPECT_EQ(rows.CellText(2, EnsembleColumn::Changes), "2");
  EXPECT_EQ(rows.CellText(4, EnsembleColumn::Changes), "") << "no log, nothing to compare";
  EXPECT_EQ(rows.CellText(4, EnsembleColumn::Position), "R Front") << "a stopped read-out keeps the position it read";
  EXPECT_EQ(rows.StateText(4), stopped.ending);

  EnsembleRowResult notALog = Done("C", "7", "Orv L50 7.txt");
  notALog.changes.notALog = "Orv L50 7.txt: empty file, not a log";
  rows.Start();
  // The file of that name was there but could not be read as a log. The cell says so instead of
  // "new" or a count, as neither would be true.
  rows.OnEnded(2, notALog);
  EXPECT_EQ(rows.CellText(2, EnsembleColumn::Changes), "not a log");
  EXPECT_EQ(rows.CellText(4, EnsembleColumn::State), "waiting") << "a new set forgets the earlier ending";
}

TEST(EnsembleRowsTest, FindingsMarkTheRowsThatStandOut) {
  EnsembleRows rows = ThreePorts();
  rows.Start();
  // No lines at all means that the set has not been compared yet; "no differences" below is the
  // answer of a comparison that found none. The two must stay distinct.
  EXPECT_TRUE(rows.FindingLines().empty());
  // A finding is its text and the indexes of the rows that stand out, here row 4 for COM5, whose
  // volume of 90 differs from the other two.
  rows.OnFindings({{"Volume: L Front/COM3 100, R Front/COM5 90, Center/COM12 100", {4}}});
  EXPECT_EQ(rows.FindingLines(),
            (std::vector<std::string>{"Volume: L Front/COM3 100, R Front/COM5 90, Center/COM12 100"}));
  EXPECT_FALSE(rows.Rows()[2].standsOut);
  EXPECT_TRUE(rows.Rows()[4].standsOut);
  rows.Finish();

  // The next set starts unmarked, and one without findings says so.
  rows.Start();
  EXPECT_FALSE(rows.Rows()[4].standsOut);
  rows.OnFindings({});
  EXPECT_EQ(rows.FindingLines(), (std::vector<std::string>{"no differences"}));
}

TEST(EnsembleRowsTest, StatusLineCountsTheMonitorsRead) {
  EnsembleRows rows = ThreePorts();
  EXPECT_EQ(rows.StatusLine(0), "Press Read out to read out the checked ports.");
  rows.CheckStored("");
  EXPECT_EQ(rows.StatusLine(0), "Check the ports to read out.");
  rows.CheckStored("COM3;COM5;COM12");
  rows.Start();
  // The first number counts the monitors still being read, not those started. Time is given in
  // milliseconds and cut to whole seconds: 12,345 gives 0:12.
  EXPECT_EQ(rows.StatusLine(12'345), "Reading 3 of 3 monitors: 0 ended, 0:12");
  rows.OnEnded(2, Done("L Front", "505", "Orv L50 505.txt"));
  EnsembleRowResult none;
  none.phase = RowPhase::NoMonitor;
  none.ending = "no monitor";
  rows.OnEnded(9, none);
  // One row is done and one found no monitor: both count as ended, which leaves 1 of 3 reading.
  EXPECT_EQ(rows.StatusLine(20'000), "Reading 1 of 3 monitors: 2 ended, 0:20");
  rows.OnEnded(4, Done("R Front", "506", "Orv L50 506.txt"));
  rows.Finish();
  // The final count takes the rows that gave a log, so COM12 without a monitor is left out and 2
  // of 3 remain. 61,999 ms is cut to 1:01, not rounded to 1:02.
  EXPECT_EQ(rows.StatusLine(61'999), "2 of 3 monitors read in 1:01");

  // A set refused before anything was sent leaves the rows as they were and says why.
  rows.Start();
  // Refuse ends the set by itself: no Finish follows, yet a new read-out is offered and the
  // "waiting" of the rows is gone.
  rows.Refuse("cannot store log files in Q:\\logs");
  EXPECT_EQ(rows.StatusLine(0), "Nothing was read out: cannot store log files in Q:\\logs");
  EXPECT_EQ(rows.StateText(2), "");
  EXPECT_TRUE(rows.CanReadOut());

  rows.Start();
  EnsembleRowResult stopped;
  stopped.phase = RowPhase::Stopped;
  stopped.ending = "stopped";
  // Three stopped rows and no log read give the "Stopped after" wording instead of the count of
  // monitors read.
  for (size_t row : {2, 4, 9}) rows.OnEnded(row, stopped);
  rows.Finish();
  EXPECT_EQ(rows.StatusLine(5'000), "Stopped after 0:05: 0 of 3 monitors read");

  // Logs recovered from a killed set: one told whole, several by name with where each went.
  RecoveredLog placed{".veltrask-set-0000dead", "1", "Orv L50 1.txt", "", "", ""};
  RecoveredLog kept{".veltrask-set-0000dead",
                    "2",
                    "Orv L50 2.txt",
                    "history/Orv L50 2/2026-12-15T135607Z.txt",
                    "the log of that name is as new or newer",
                    ""};
  // The last field, the error, marks a log that was not recovered. With the error empty, the
  // history path decides: set, the log went there; empty, it lies in the folder under its own
  // name.
  RecoveredLog stuck{".veltrask-set-0000dead", "3", "Orv L50 3.txt", "", "", "Permission denied"};
  rows.OnRecovered({placed});
  EXPECT_EQ(rows.StatusLine(5'000),
            "Stopped after 0:05: 0 of 3 monitors read - recovered Orv L50 1.txt from "
            ".veltrask-set-0000dead, left by a set that was killed");
  // The first log is in both calls but is named once in the line. With several logs the text is
  // shorter per log and leaves out why one went into history.
  rows.OnRecovered({placed, kept, stuck});
  EXPECT_EQ(rows.StatusLine(5'000),
            "Stopped after 0:05: 0 of 3 monitors read - logs of a set that was killed: Orv L50 1.txt recovered, Orv "
            "L50 2.txt into history/Orv L50 2/2026-12-15T135607Z.txt, Orv L50 3.txt not recovered (it stays in "
            ".veltrask-set-0000dead/3)");
}

TEST(EnsembleRowsTest, DetailsSayWhatChangedSinceTheLastReadOut) {
  EnsembleRows rows = ThreePorts();
  EXPECT_EQ(rows.DetailsText(2), "COM3\n\nNot read out yet.\n");
  rows.Start();
  EnsembleRowResult changed = Done("L Front", "505", "Orv L50 505.txt");
  changed.changes.earlierLog = true;
  changed.changes.differences = {{" 0 Volume:", "100", "90"}};
  rows.OnEnded(2, changed);
  // This result has no earlier log, so the details say "New" where the row above lists its
  // differences.
  rows.OnEnded(4, Done("R Front", "506", "Orv L50 506.txt"));
  EXPECT_EQ(rows.DetailsText(2),
            "COM3: L Front, Orv L50 505\n\nLog file: Orv L50 505.txt\n\n"
            "Changes since the last read-out:\n"
            " 0 Volume:           100 -> 90\n"
            "1 difference\n");
  EXPECT_EQ(rows.DetailsText(4),
            "COM5: R Front, Orv L50 506\n\nLog file: Orv L50 506.txt\n\n"
            "New: the folder held no earlier log of this monitor.\n");
  // When the history tells when the monitor was read out before, the details say it.
  changed.previousTime = "2026-12-14 09:30:00 +01:00";
  // The row gets a second result without a new Start; the later one replaces the first, and the
  // time line appears below the log file.
  rows.OnEnded(2, changed);
  EXPECT_EQ(rows.DetailsText(2),
            "COM3: L Front, Orv L50 505\n\nLog file: Orv L50 505.txt\nRead out before: 2026-12-14 09:30:00 +01:00\n\n"
            "Changes since the last read-out:\n"
            " 0 Volume:           100 -> 90\n"
            "1 difference\n");
}

// A whole record: every row with a value, Volume (row 0) as given.
ReadoutRecord Whole(const std::string& position, const std::string& serial, int volume) {
  // Giving each row a value keeps unknown parameters out of the comparison, so two such records
  // differ in nothing but the volume passed in.
  ReadoutRecord r = Record(position, serial);
  for (size_t i = 0; i < r.rows.size(); ++i) r.rows[i] = {ParameterLabel(static_cast<int>(i)), "1", 1, std::nullopt};
  // The label here is plain "Volume", yet the comparison prints " 0 Volume:", so its text does not
  // come from this field.
  r.rows[0] = {"Volume", std::to_string(volume), volume, std::nullopt};
  return r;
}

// The record itself is what gets compared with the approved one; changes stay at their defaults,
// as that comparison is separate from the one with the last read-out.
EnsembleRowResult DoneWith(const ReadoutRecord& record, const std::string& logFile) {
  EnsembleRowResult result = Done(record.Position(), record.Serial(), logFile);
  result.record = record;
  return result;
}

// The file name is built from type and serial, "Orv L50 505.txt" for serial 505, the same name the
// tests give as the log file of that monitor.
ApprovedLog Approval(const ReadoutRecord& record) {
  const std::string name = record.Type() + " " + record.Serial() + ".txt";
  return {"approved/" + name, name, record};
}

TEST(EnsembleRowsTest, ApprovedColumnDetailsAndLinesAgainstTheApprovedFolder) {
  EnsembleRows rows = ThreePorts();
  rows.CheckStored("COM3;COM5;COM12");
  ApprovedFolder approved;
  approved.path = "approved";
  // The first log matches a monitor that is read out with another volume; the second, serial 999,
  // belongs to one that no row reads and must turn up as approved but not read out.
  approved.logs = {Approval(Whole("L Front", "505", 100)), Approval(Whole("Center", "999", 100))};
  rows.SetApproved(approved);
  rows.Start();
  rows.OnEnded(2, DoneWith(Whole("L Front", "505", 90), "Orv L50 505.txt"));
  rows.OnEnded(4, DoneWith(Whole("R Front", "506", 100), "Orv L50 506.txt"));
  EnsembleRowResult none;
  none.phase = RowPhase::NoMonitor;
  none.ending = "no monitor";
  rows.OnEnded(9, none);
  EXPECT_EQ(rows.FindingLines(), std::vector<std::string>()) << "nothing before the set checks";
  // The lines about approved monitors that were not read wait for this call: before it, a monitor
  // could be missing just because its read-out had not ended.
  rows.OnFindings({});
  rows.Finish();

  EXPECT_EQ(rows.CellText(2, EnsembleColumn::Approved), "1");
  EXPECT_EQ(rows.CellText(4, EnsembleColumn::Approved), "not approved");
  EXPECT_EQ(rows.CellText(9, EnsembleColumn::Approved), "") << "nothing answered: nothing to compare";
  EXPECT_EQ(rows.CellText(0, EnsembleColumn::Approved), "");
  const std::string details = rows.DetailsText(2);
  // Compares from the heading to the end of the text, so the approved part must stay last in the
  // details. The approved value is on the left: 100 was approved, 90 was read.
  EXPECT_EQ(details.substr(details.find("\nAgainst")),
            "\nAgainst the approved configuration (Orv L50 505.txt):\n"
            " 0 Volume:           100 -> 90\n"
            "1 difference\n");
  EXPECT_NE(rows.DetailsText(4).find("\nAgainst the approved configuration:\n"
                                     "Not approved: the approved folder holds no log of Orv L50 506.\n"),
            std::string::npos);
  EXPECT_EQ(
      rows.FindingLines(),
      (std::vector<std::string>{"no differences", "Approved, not read out: " + ApprovedNotReadText(approved.logs[1])}));

  // Approved anew (or another folder picked): the rows are compared again at once.
  approved.logs[0] = Approval(Whole("L Front", "505", 90));
  // An approved row without a value cannot be called equal or different. It is kept out of the
  // count, which stays 0, and is listed as unknown.
  approved.logs[0].record.rows[5] = {ParameterLabel(5), "?", std::nullopt, NoValueReason::NoAnswer};
  rows.SetApproved(approved);
  EXPECT_EQ(rows.CellText(2, EnsembleColumn::Approved), "0");
  const std::string same = rows.DetailsText(2);
  std::string unknown = ParameterLabel(5);  // " 5 Name:" as "5 Name"
  // For " 5 Name:" the size is 8 and the first non-blank is at 1, so 8 - 1 - 1 = 6 characters are
  // taken, which drops the colon.
  unknown = unknown.substr(unknown.find_first_not_of(' '), unknown.size() - unknown.find_first_not_of(' ') - 1);
  EXPECT_EQ(
      same.substr(same.find("\nAgainst")),
      "\nAgainst the approved configuration (Orv L50 505.txt):\nNo differences\nUnknown (no value): " + unknown + "\n");
  // Without an approved folder the column, the details part and the line on monitors not read all
  // go, while the set's own findings stay.
  rows.SetApproved(std::nullopt);
  EXPECT_EQ(rows.CellText(2, EnsembleColumn::Approved), "");
  EXPECT_EQ(rows.DetailsText(2).find("Against"), std::string::npos);
  EXPECT_EQ(rows.FindingLines(), std::vector<std::string>{"no differences"});
}

TEST(EnsembleRowsTest, ApproveTakesTheSelectedRowsWithALogElseAll) {
  EnsembleRows rows = ThreePorts();
  rows.CheckStored("COM3;COM5;COM12");
  EXPECT_EQ(rows.ApprovableRows({}), std::vector<size_t>()) << "nothing read out yet";
  rows.Start();
  rows.OnEnded(2, Done("L Front", "505", "Orv L50 505.txt"));
  rows.OnEnded(4, Done("R Front", "506", "Orv L50 506.txt"));
  EnsembleRowResult stopped;
  stopped.phase = RowPhase::Stopped;
  stopped.ending = "stopped";
  rows.OnEnded(9, stopped);
  rows.Finish();
  // Selected rows without a log are dropped, and the rest come back in list order without repeats:
  // {4, 2, 4} gives {2, 4}. If nothing is left, the answer is the same as for no selection, which
  // covers an index past the end such as 77.
  struct Case {
    std::vector<size_t> selected;
    std::vector<size_t> approved;
  } cases[] = {
      {{}, {2, 4}},  {{4}, {4}},     {{4, 2, 4}, {2, 4}}, {{0}, {2, 4}},  // a row never read out: all
      {{9}, {2, 4}},                                                      // a stopped one left no log: all
      {{9, 4}, {4}}, {{77}, {2, 4}},                                      // gone
  };
  for (const Case& c : cases) EXPECT_EQ(rows.ApprovableRows(c.selected), c.approved) << c.selected.size();
}

TEST(EnsembleRowsTest, ApproveQuestionAndItsOutcome) {
  EXPECT_EQ(ApproveQuestion(1, "COM4", "C:\\approved", 0),
            "Approve the 1 log of COM4 as read out now?\n\nThey are copied into the approved folder C:\\approved.\n\n"
            "This replaces no approved log.");
  // The last argument is the number of approved logs to be replaced. It picks the closing
  // sentence, and the history is mentioned when there is something to replace.
  EXPECT_EQ(ApproveQuestion(3, "COM3, COM4, COM5", "A", 2),
            "Approve the 3 logs of COM3, COM4, COM5 as read out now?\n\nThey are copied into the approved folder "
            "A.\n\nThis replaces 2 approved logs; the folder keeps each replaced one in its history.");
  using Kind = ApprovalResult::Kind;
  std::vector<ApprovalResult> results(5);
  const Kind kinds[] = {Kind::New, Kind::Replaced, Kind::Replaced, Kind::Unchanged, Kind::Failed};
  for (size_t i = 0; i < results.size(); ++i) results[i].kind = kinds[i];
  // Unchanged logs count as approved, failed ones do not: 1 + 2 + 1 = 4 of 5.
  EXPECT_EQ(ApprovedStatusText(results), "Approved 4 of 5 logs: 1 new, 2 replaced, 1 unchanged, 1 failed");
  // Takes off the failed result, which is why it stands last in kinds. The text then leaves out
  // "failed" instead of saying "0 failed".
  results.pop_back();
  EXPECT_EQ(ApprovedStatusText(results), "Approved 4 of 4 logs: 1 new, 2 replaced, 1 unchanged");
}

// A read-out that ended without a log: the row shows its last word as the console's summary does
// (not a bare "no monitor" where nothing answered), the details every error it showed in full.
TEST(EnsembleRowsTest, ErrorsOfAReadoutWithoutLog) {
  const std::string boot = "Error communicating with monitor.\nCouldn't set monitor in Boot mode";
  const std::string test = "Error communicating with monitor.\nCouldn't set monitor in Test mode";
  const ReadoutStatus bootError = ErrorStatus(boot);
  const ReadoutStatus testError = ErrorStatus(test);
  struct Case {
    // The expected details hold the error texts in the order they came, line breaks kept. Progress
    // texts such as "Setting monitor in Test mode" are not among them.
    const char* label;
    std::vector<ReadoutStatus> statuses;  // after "Opening Com port 3" and "Setting monitor in Boot mode"
    int exitStatus;
    bool noMonitor;
    std::string state;
    std::string details;
  } cases[] = {
      {"a silent port",
       {bootError, ProgressStatus("Setting monitor in Test mode"), testError},
       kExitParameters,
       true,
       "Error communicating with monitor. Couldn't set monitor in Test mode",
       "COM3\n\nNo monitor answered on this port.\n\nThe read-out said:\n" + boot + "\n" + test + "\n"},
      // Not the same as silence: the details name the port that went away.
      {"a port that went away before the parameters",
       {bootError, ProgressStatus("Setting monitor in Test mode"),
        ErrorStatus("Error opening Com port 3 - error:COM3 did not exist"), testError},
       kExitParameters,
       true,
       "Error communicating with monitor. Couldn't set monitor in Test mode",
       "COM3\n\nNo monitor answered on this port.\n\nThe read-out said:\n" + boot +
           "\nError opening Com port 3 - error:COM3 did not exist\n" + test + "\n"},
      {"a port that is not there",
       {ErrorStatus("COM3 did not exist")},
       kExitPort,
       false,
       "COM3 did not exist",
       "COM3\n\nNo log was stored: COM3 did not exist\n\nThe read-out said:\nCOM3 did not exist\n"},
      {"a read-out that could not be started",
       {ErrorStatus("the read-out program could not be started: Internal error.")},
       kExitPort,
       false,
       "the read-out program could not be started: Internal error.",
       "COM3\n\nNo log was stored: the read-out program could not be started: Internal error.\n\n"
       "The read-out said:\nthe read-out program could not be started: Internal error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EnsembleRows rows = ThreePorts();
    rows.Start();
    rows.OnStatus(2, ProgressStatus("Opening Com port 3"));
    rows.OnStatus(2, ProgressStatus("Setting monitor in Boot mode"));
    for (const ReadoutStatus& status : c.statuses) rows.OnStatus(2, status);
    EXPECT_EQ(rows.StateText(2), c.state) << "the last word, while it runs";
    EnsembleMemberOutcome outcome;
    // The outcome repeats the last status shown, so State must read the same before and after the
    // end, even where noMonitor is set.
    outcome.status = c.statuses.back().text;
    outcome.exitStatus = c.exitStatus;
    outcome.noMonitor = c.noMonitor;
    outcome.ending = EndingText(outcome);
    // The empty log file name stands for a read-out that stored no log. The phase then follows
    // noMonitor: NoMonitor if set, else Failed.
    rows.OnEnded(2, RowResultOf(outcome, ""));
    EXPECT_EQ(rows.Rows()[2].phase, c.noMonitor ? RowPhase::NoMonitor : RowPhase::Failed);
    EXPECT_EQ(rows.StateText(2), c.state) << "and once it has ended";
    EXPECT_EQ(rows.DetailsText(2), c.details);
    // A new set forgets the errors of the last one.
    rows.Start();
    EXPECT_EQ(rows.DetailsText(2), "COM3\n\nIts read-out is running.\n");
  }
}

TEST(EnsembleRowsTest, ElapsedTextInMinutesAndSeconds) {
  EXPECT_EQ(ElapsedText(0), "0:00");
  // Milliseconds are cut, not rounded: 59,999 stays 0:59. 725,000 is 725 s, or 12 * 60 + 5, and
  // the seconds keep two digits. A negative time counts as zero.
  EXPECT_EQ(ElapsedText(59'999), "0:59");
  EXPECT_EQ(ElapsedText(725'000), "12:05");
  EXPECT_EQ(ElapsedText(-5), "0:00");
}

}  // namespace
