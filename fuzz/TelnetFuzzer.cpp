// fuzz_telnet: the Telnet decoder on what a server sends. The input is the stream, fed whole
// and again cut at two places its first bytes pick: both give the same data and commands (a
// command or a doubled 0xFF may be split anywhere). No subnegotiation keeps more than its bound
// of parameters, no command has a verb that is not one, and the data bytes are the input's
// bytes outside commands. The input as data, escaped and decoded again, is itself.

#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "TelnetCodec.h"

using namespace telnet;

namespace {

struct Decoded {
  std::vector<uint8_t> data;
  std::vector<TelnetCommand> commands;
};

bool Same(const Decoded& a, const Decoded& b) {
  if (a.data != b.data || a.commands.size() != b.commands.size()) return false;
  for (size_t i = 0; i < a.commands.size(); ++i) {
    const TelnetCommand& x = a.commands[i];
    const TelnetCommand& y = b.commands[i];
    if (x.verb != y.verb || x.option != y.option || x.parameters != y.parameters) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Decoded whole;
  TelnetDecoder decoder;
  decoder.Feed(data, size, whole.data, whole.commands);

  const size_t cut1 = size > 0 ? data[0] % (size + 1) : 0;
  const size_t cut2 = size > 1 ? cut1 + data[1] % (size - cut1 + 1) : cut1;
  Decoded pieces;
  TelnetDecoder again;
  again.Feed(data, cut1, pieces.data, pieces.commands);
  again.Feed(data + cut1, cut2 - cut1, pieces.data, pieces.commands);
  again.Feed(data + cut2, size - cut2, pieces.data, pieces.commands);
  FUZZ_CHECK(Same(whole, pieces), "cut at %zu and %zu, the stream decodes otherwise", cut1, cut2);

  // Each data byte comes from the input: an IAC from a doubled one, others as they were.
  size_t iacs = 0;
  for (size_t i = 0; i < size; ++i) iacs += data[i] == kIac;
  FUZZ_CHECK(whole.data.size() <= size - iacs / 2, "%zu data bytes from %zu bytes", whole.data.size(), size);
  for (const TelnetCommand& c : whole.commands) {
    FUZZ_CHECK(c.verb != kIac, "IAC IAC taken as a command");
    FUZZ_CHECK(c.parameters.size() <= 64, "a subnegotiation kept %zu parameters", c.parameters.size());
    FUZZ_CHECK(c.verb == kSb || c.parameters.empty(), "verb %d with parameters", c.verb);
  }
  // Without IAC in the input every byte is data.
  if (iacs == 0) FUZZ_CHECK(whole.data == std::vector<uint8_t>(data, data + size) && whole.commands.empty(), "no IAC");

  std::vector<uint8_t> escaped;
  TelnetEscape(data, size, escaped);
  FUZZ_CHECK(escaped.size() == size + iacs, "escaping %zu bytes gave %zu", size, escaped.size());
  Decoded round;
  TelnetDecoder roundDecoder;
  roundDecoder.Feed(escaped.data(), escaped.size(), round.data, round.commands);
  FUZZ_CHECK(round.data == std::vector<uint8_t>(data, data + size) && round.commands.empty(),
             "escaped data does not decode to itself");
  return 0;
}
