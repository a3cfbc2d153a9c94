/*
 * Checks the text format that describes a set of monitors, in both directions. Parsing fills an
 * EnsembleFile and collects problems, each with file name and, where one applies, line number;
 * MonitorsOfEnsembleFile then makes the monitors a read-out works with. The way back goes through
 * EnsembleFileOfMonitors and EnsembleFileText, or SaveEnsembleFile for a file on disk. Folders
 * stay as written in the structure and are resolved against the set file's own folder only when
 * asked for.
 */
#include "EnsembleFile.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Returns just the problems; the parse result and the file are dropped. The name studio.set is no
// file on disk, it is what the messages begin with.
std::vector<std::string> Problems(const std::string& text) {
  EnsembleFile file;
  std::vector<std::string> problems;
  ParseEnsembleFileText(text, "studio.set", file, problems);
  return problems;
}

TEST(EnsembleFileTest, ReadsMonitorsLabelsAndFolders) {
  // Mixes what editors leave behind: a byte order mark, both kinds of line end, tabs and spaces as
  // separators, spaces at the end of a line and a name in lower case. None of it may reach the
  // parsed values.
  const std::string text =
      "\xEF\xBB\xBF# Studio A, rack 4\r\n"
      "log-folder logs/studio a\r\n"
      "approved /srv/approved\n"
      "\n"
      "COM1  rfc2217://rack-4.studio:7101   Studio A left  \n"
      "com2\ttcp://[::1]:7102\tStudio A \xC3\xA9 #2\n"
      "COM12 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0\n"
      "   # an indented comment\n";
  EnsembleFile file;
  std::vector<std::string> problems;
  // The path need not exist, as the text is given directly. It supplies the folder /studio that
  // relative folders are joined to.
  ASSERT_TRUE(ParseEnsembleFileText(text, "/studio/a.set", file, problems));
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(file.monitors.size(), 3u);
  EXPECT_EQ(file.monitors[0].comName, "COM1");
  EXPECT_EQ(file.monitors[0].address, "rfc2217://rack-4.studio:7101");
  EXPECT_EQ(file.monitors[0].label, "Studio A left");
  EXPECT_EQ(file.monitors[0].line, 5);
  EXPECT_EQ(file.monitors[1].comName, "COM2");
  EXPECT_EQ(file.monitors[1].label, "Studio A \xC3\xA9 #2");  // a '#' inside a label is the label's
  EXPECT_EQ(file.monitors[2].label, "");
  // The folder is the rest of the line, so a space inside it needs no quotes.
  EXPECT_EQ(file.logFolder, "logs/studio a");
  // Relative to the set file's folder, joined with the platform's separator.
  EXPECT_EQ(file.LogFolderPath(), (std::filesystem::u8path("/studio") / "logs/studio a").u8string());
  EXPECT_EQ(file.ApprovedFolderPath(), "/srv/approved");

  const std::vector<EnsembleMonitor> monitors = MonitorsOfEnsembleFile(file);
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[2].name, "COM12");
  // The port number comes out of the name: COM12 gives 12.
  EXPECT_EQ(monitors[2].port, 12);
  ASSERT_TRUE(monitors[1].device);
  EXPECT_EQ(monitors[1].device->Text(), "tcp://[::1]:7102");
  EXPECT_EQ(monitors[0].label, "Studio A left");
}

// What the parser says a line may be.
const std::string kKinds = " (a line is a monitor (COM<N> ADDRESS [LABEL]), log-folder FOLDER or approved FOLDER)";

// One fault a line; line 8 is good, line 12 holds a NUL.
constexpr char kAllFaults[] =
    "COM1 /dev/ttyS0 left\n"
    "COM1 /dev/ttyS1 again\n"
    "COM3 /dev/ttyS0\n"
    "COM4 tcp://host\n"
    "speed 19200\n"
    "COM5\n"
    "log-folder\n"
    "approved a\n"
    "approved b\n"
    "COM6 /dev/x lab\x01"
    "el\n"
    "COM7 /dev/y \xC3(\n"
    "COM8 /dev/z \0nul\n"
    "COM0 /dev/w\n";

TEST(EnsembleFileTest, EveryBadLineIsReportedWithItsNumber) {
  const struct {
    const char* label;
    // A std::string and not a char pointer, because one text holds a NUL. Its length is given as
    // sizeof less one, which keeps that byte and drops the terminator.
    std::string text;
    std::vector<std::string> problems;
  } cases[] = {
      {"empty file", "", {"studio.set: empty file, not a set file"}},
      {"comments only: no monitor", "# nothing\n\n", {"studio.set: no monitor in the file" + kKinds}},
      {"every fault of one file, each on its line",
       std::string(kAllFaults, sizeof kAllFaults - 1),
       {"studio.set:2: COM1 is given twice (first on line 1)",
        "studio.set:3: the address /dev/ttyS0 is given twice (first on line 1)",
        "studio.set:4: tcp://host: no port after the host", "studio.set:5: unknown word 'speed'" + kKinds,
        "studio.set:6: COM5 needs an address, as --device takes it", "studio.set:7: log-folder needs a folder",
        "studio.set:9: approved is given twice (first on line 8)",
        "studio.set:10: byte 0x01 at column 16 is not text (UTF-8 without control characters)",
        "studio.set:11: byte 0xC3 at column 13 is not text (UTF-8 without control characters)",
        "studio.set:12: byte 0x00 at column 13 is not text (UTF-8 without control characters)",
        "studio.set:13: unknown word 'COM0'" + kKinds}},
      {"a line over 4 KiB",
       "COM1 /dev/a " + std::string(4100, 'x') + "\nCOM2 /dev/b\n",
       {"studio.set:1: line longer than 4096 bytes"}},
  };
  // Parsing goes on after a fault, so one run lists them all in line order. Columns count bytes
  // from 1: in "COM6 /dev/x lab" the b is column 15, so the 0x01 after it is column 16. Byte 0xC3
  // is refused because the "(" after it cannot continue a UTF-8 sequence. The long line has 12 +
  // 4100 = 4112 bytes, over the limit of 4096, and COM2 below it is still accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Problems(c.text), c.problems);
  }
}

TEST(EnsembleFileTest, WrittenFileReadsBackTheSame) {
  EnsembleFile file;
  file.logFolder = "logs";
  file.approvedFolder = "approved folder";
  // The last value is the line number, which a set not read from a file does not have. It is not
  // compared below, since reading fills in real ones.
  file.monitors = {{"COM1", "rfc2217://rack-4:7101", "Studio A left", 0},
                   {"COM2", "/dev/ttyUSB0", "", 0},
                   {"COM10", "tcp://[fd00::4]:7101", "line\nbreak \xC3\xA9", 0}};
  TempFolder folder;
  const std::string path = (folder.Path() / "studio.set").string();
  std::string error;
  ASSERT_TRUE(SaveEnsembleFile(path, file, error)) << error;
  EnsembleFile read;
  std::vector<std::string> problems;
  ASSERT_TRUE(ReadEnsembleFile(path, read, problems)) << (problems.empty() ? "" : problems[0]);
  ASSERT_EQ(read.monitors.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.monitors[i].comName, file.monitors[i].comName);
    EXPECT_EQ(read.monitors[i].address, file.monitors[i].address);
  }
  EXPECT_EQ(read.monitors[0].label, "Studio A left");
  // A line break inside a label is written as a space; kept as it was, it would start a new line
  // that the parser refuses.
  EXPECT_EQ(read.monitors[2].label, "line break \xC3\xA9");
  EXPECT_EQ(read.logFolder, "logs");
  EXPECT_EQ(read.approvedFolder, "approved folder");
  EXPECT_EQ(read.ApprovedFolderPath(), (folder.Path() / "approved folder").string());
}

// A set a front end holds goes to a file and comes back as the same monitors.
TEST(EnsembleFileTest, MonitorsRoundTrip) {
  std::vector<EnsembleMonitor> monitors(2);
  monitors[0].name = "COM2";
  // Name and port have to agree: the file stores the name, and the port is worked out from it on
  // the way back.
  monitors[0].port = 2;
  std::string error;
  PortAddress network;
  ASSERT_TRUE(PortAddress::Parse("rfc2217://rack-4:7102", network, error));
  monitors[0].device = network;
  monitors[0].label = "Studio A right";
  monitors[1].name = "COM12";
  monitors[1].port = 12;
  monitors[1].device = PortAddress::OfDevice("/dev/ttyUSB3");
  EnsembleFile read;
  std::vector<std::string> problems;
  // Goes through the text alone, without a disk. The empty approved folder must come back empty
  // and not as a folder of that name.
  ASSERT_TRUE(
      ParseEnsembleFileText(EnsembleFileText(EnsembleFileOfMonitors(monitors, "logs", "")), "x", read, problems));
  const std::vector<EnsembleMonitor> back = MonitorsOfEnsembleFile(read);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].name, monitors[i].name);
    EXPECT_EQ(back[i].port, monitors[i].port);
    EXPECT_EQ(back[i].device, monitors[i].device);  // PortAddress compares as a value
    EXPECT_EQ(back[i].label, monitors[i].label);
  }
  EXPECT_EQ(read.logFolder, "logs");
  EXPECT_EQ(read.approvedFolder, "");
}

TEST(EnsembleFileTest, FilesThatCannotBeRead) {
  TempFolder folder;
  EnsembleFile file;
  std::vector<std::string> problems;
  EXPECT_FALSE(ReadEnsembleFile(folder.Str(), file, problems));
  EXPECT_FALSE(ReadEnsembleFile((folder.Path() / "missing.set").string(), file, problems));
  // Both calls add to the same list, so problems of an earlier read stay in it; a caller that
  // wants only the new ones passes an empty list.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], folder.Str() + ": is a folder, not a set file");
  // The words in brackets are the system's own text for the error, here that of a POSIX system.
  EXPECT_EQ(problems[1], (folder.Path() / "missing.set").string() + ": cannot be read (No such file or directory)");
}

}  // namespace
