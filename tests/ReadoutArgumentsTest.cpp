/*
 * Checks how a single read-out's command line is parsed. A table pairs each argument list with the
 * exact usage error expected, where an empty text means that the list is accepted. The list that
 * names every option is then parsed once more and the fields it sets are compared one by one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleArguments.h"

// A single read-out's arguments: what they set, and the usage error of the first bad one.
TEST(ReadoutArgumentsTest, ArgumentsSetTheReadoutOrNameTheError) {
  struct Row {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  };
  // The order counts: the second row is used again below by its index. A row put in front of it
  // would make the later checks look at other arguments.
  const Row rows[] = {
      {"nothing", {}, ""},
      {"every option",
       {"--port", "3", "--device", "/dev/x", "--dir", "d", "--fast", "--probe-ms", "800", "--trace", "--json", "-q",
        "--no-history", "--list-ports", "--report-events"},
       ""},
      {"a set's option", {"--report", "x.html"}, "unknown argument '--report'"},
      {"an unknown option", {"--port", "2", "--bogus"}, "unknown argument '--bogus'"},
      {"a port without its number", {"--port"}, "--port needs a number"},
      {"an empty device", {"--device", ""}, "--device needs a path"},
      {"a bad network address", {"--device", "tcp://rack-4"}, "tcp://rack-4: no port after the host"},
      {"an empty folder", {"--dir", ""}, "--dir needs a folder"},
      {"a probe window beyond the read limit",
       {"--fast", "--probe-ms", "4001"},
       "--probe-ms needs a number of milliseconds from 1 to 4000"},
      {"a probe window without --fast", {"--probe-ms", "500"}, "--probe-ms goes with --fast"},
      // A set judges the options it passes on by putting --help behind them.
      {"--help behind a bad pair of options", {"--probe-ms", "500", "--help"}, "--probe-ms goes with --fast"},
      {"--help ends the reading", {"--help", "--bogus"}, ""},
      {"--version ends the reading", {"--version", "--bogus"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new object per row, so that no option set by one row is still set in the next.
    ReadoutArguments arguments;
    EXPECT_EQ(row.error, ParseReadoutArguments(row.args, arguments));
  }

  ReadoutArguments arguments;
  ASSERT_EQ("", ParseReadoutArguments(rows[1].args, arguments));
  EXPECT_EQ(3, arguments.port);
  ASSERT_TRUE(arguments.device.has_value());
  EXPECT_EQ("/dev/x", arguments.device->Text());
  EXPECT_EQ("d", arguments.folder);
  EXPECT_TRUE(arguments.fast.on);
  EXPECT_EQ(800u, arguments.fast.probeWindowMs);
  EXPECT_TRUE(arguments.trace && arguments.json && arguments.quiet && arguments.listPorts && arguments.events);
  // --no-history works the other way round from the other flags: giving it turns the field to
  // false.
  EXPECT_FALSE(arguments.keepLogHistory);
  EXPECT_FALSE(arguments.help || arguments.version);

  ReadoutArguments help;
  // The short form -h must set the same field as --help, also behind another option.
  EXPECT_EQ("", ParseReadoutArguments({"--fast", "-h"}, help));
  EXPECT_TRUE(help.help);
}
