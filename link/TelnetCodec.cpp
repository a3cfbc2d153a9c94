/*
 * Splits a Telnet byte stream into data and commands one byte at a time, and doubles 0xFF for the
 * way out. The decoder's state and the command being built are members, so a sequence cut off at
 * the end of one read goes on with the next Feed. Data and finished commands leave in separate
 * vectors, each in order of arrival, but how the two were interleaved is not kept.
 */
#include "TelnetCodec.h"

using namespace telnet;

void TelnetDecoder::Feed(const uint8_t* raw, size_t length, std::vector<uint8_t>& data,
                         std::vector<TelnetCommand>& commands) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = raw[i];
    switch (m_state) {
      case State::Data:
        if (b == kIac)
          m_state = State::Iac;
        else
          data.push_back(b);
        break;
      case State::Iac:
        // Starting afresh clears the option and parameters of the command before, so a two-byte
        // command goes out with option 0.
        m_command = TelnetCommand{b, 0, {}};
        // A doubled 0xFF is one data byte: 41 FF FF 42 gives 41 FF 42.
        if (b == kIac) {
          data.push_back(b);
          m_state = State::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont || b == kSb) {
          m_state = State::Option;
        } else {
          commands.push_back(m_command);
          m_state = State::Data;
        }
        break;
      case State::Option:
        m_command.option = b;
        if (m_command.verb == kSb) {
          m_state = State::Sub;
        } else {
          commands.push_back(m_command);
          m_state = State::Data;
        }
        break;
      case State::Sub:
        // Past kMaxParameters the state still follows the bytes, so the end is found and the
        // shortened command is delivered.
        if (b == kIac)
          m_state = State::SubIac;
        else if (m_command.parameters.size() < kMaxParameters)
          m_command.parameters.push_back(b);
        break;
      case State::SubIac:
        if (b == kSe) {
          commands.push_back(m_command);
          m_state = State::Data;
        } else {
          // IAC IAC is a 0xFF parameter byte; any other command inside a subnegotiation is a
          // peer's error, skipped as the subnegotiation goes on.
          if (b == kIac && m_command.parameters.size() < kMaxParameters) m_command.parameters.push_back(b);
          m_state = State::Sub;
        }
        break;
    }
  }
}

void TelnetEscape(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < length; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
  }
}
