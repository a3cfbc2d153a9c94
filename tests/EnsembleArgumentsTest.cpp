/*
 * Checks how ParseEnsembleArguments turns a command line for several monitors into monitors,
 * options and the list passed on to each read-out. The parser fills the given structure and
 * returns the error text, empty when the arguments are good. Order matters in pairing: a --device
 * belongs to the --port before it, and may come first only when there is a single --port.
 */
#include "ConsoleArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnsembleMonitorTexts.h"

TEST(EnsembleArgumentsTest, ArgumentsMakeMonitorsAndOptions) {
  struct Row {
    const char* label;
    std::vector<std::string> args;
    // Each monitor as name:port:device. Nothing follows the last colon when no device was given,
    // as in COM3:3: for the bare --port 3.
    std::vector<std::string> monitors;
    std::vector<std::string> readoutOptions;
  };
  const Row rows[] = {
      {"each --device follows its --port",
       {"--port", "1", "--device", "/dev/a", "--port", "2", "--device", "/dev/b"},
       {"COM1:1:/dev/a", "COM2:2:/dev/b"},
       {}},
      {"a port without a device keeps the default",
       {"--port", "3", "--port", "4", "--device", "/dev/d"},
       {"COM3:3:", "COM4:4:/dev/d"},
       {}},
      // With one --port a --device may come first, as for a single read-out.
      {"one --port, its --device before it", {"--device", "/dev/x", "--port", "5"}, {"COM5:5:/dev/x"}, {}},
      {"read-out options pass on in order with their values",
       {"--port", "1", "--fast", "--probe-ms", "800", "--port", "2", "--trace"},
       {"COM1:1:", "COM2:2:"},
       {"--fast", "--probe-ms", "800", "--trace"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A fresh structure for each row, so monitors and options of one row cannot show up in the
    // next.
    EnsembleArguments arguments;
    EXPECT_EQ("", ParseEnsembleArguments(row.args, arguments));
    EXPECT_EQ(row.monitors, EnsembleMonitorTexts(arguments.monitors));
    EXPECT_EQ(row.readoutOptions, arguments.readoutOptions);
  }

  EnsembleArguments arguments;
  EXPECT_EQ("", ParseEnsembleArguments(
                    {"--all", "--dir", "logs", "--report", "set.html", "--json", "-q", "--trace", "--no-history"},
                    arguments));
  EXPECT_TRUE(arguments.all);
  EXPECT_EQ("logs", arguments.folder);
  EXPECT_EQ("set.html", arguments.report);
  EXPECT_TRUE(arguments.json);
  EXPECT_TRUE(arguments.quiet);
  EXPECT_TRUE(arguments.trace);
  EXPECT_FALSE(arguments.keepLogHistory);
  // --trace and --no-history do both: they set their own field and are passed on. The folder,
  // report, --json and -q given in the same call are not in the list.
  EXPECT_EQ((std::vector<std::string>{"--trace", "--no-history"}), arguments.readoutOptions);
}

TEST(EnsembleArgumentsTest, UsageErrors) {
  struct Row {
    const char* label;
    std::vector<std::string> args;
    const char* error;
  };
  // The error for a second --device names the port when both follow it, as with COM1 in the first
  // such row. A device given before the port has no port to name yet, so the text then ends at
  // "twice". An empty value is refused like an absent one, and a number must be the whole value:
  // 2x is no port.
  const Row rows[] = {
      {"--port without a value", {"--port", "1", "--port"}, "--port needs a number"},
      {"--port not a number", {"--port", "1", "--port", "2x"}, "--port needs a number"},
      {"--port empty", {"--port", "", "--port", "2"}, "--port needs a number"},
      {"--device without a value", {"--port", "1", "--device"}, "--device needs a path"},
      {"--device empty", {"--port", "1", "--device", ""}, "--device needs a path"},
      {"two devices for one port",
       {"--port", "1", "--device", "/dev/a", "--device", "/dev/b", "--port", "2"},
       "--device is given twice for COM1"},
      {"two devices before any port", {"--device", "/dev/a", "--device", "/dev/b"}, "--device is given twice"},
      {"a device before several ports",
       {"--device", "/dev/a", "--port", "1", "--port", "2"},
       "with several --port, each --device follows the --port it belongs to"},
      {"a device before and after the one port",
       {"--device", "/dev/a", "--port", "1", "--device", "/dev/b"},
       "--device is given twice"},
      {"--all with --port",
       {"--all", "--port", "1"},
       "--all reads out every usable port; it takes no --port or --device"},
      {"--all with --device",
       {"--device", "/dev/a", "--all"},
       "--all reads out every usable port; it takes no --port or --device"},
      {"--dir empty", {"--port", "1", "--port", "2", "--dir", ""}, "--dir needs a folder"},
      {"--dir without a value", {"--port", "1", "--port", "2", "--dir"}, "--dir needs a folder"},
      {"--report without a value", {"--port", "1", "--port", "2", "--report"}, "--report needs a file name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EnsembleArguments arguments;
    // Compares the whole text, since this is what the user gets to read. What the structure holds
    // after an error is left open.
    EXPECT_EQ(row.error, ParseEnsembleArguments(row.args, arguments));
  }
}
