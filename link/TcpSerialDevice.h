#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ByteQueue.h"
#include "NetSocket.h"
#include "SerialDevice.h"

// A serial line at the far end of a TCP connection ("tcp://HOST:PORT"): the server passes bytes
// as they are, and its line must already run at 19200 8N1. Open connects, Close disconnects, so
// the port is released between exchange groups as a local one is. Reads end by the same rules as
// a local port's (ReadTiming), applied to bytes as they arrive from the socket. A failure that
// has a network cause also records "ADDRESS: cause" as the process's last network failure.
//
// Close gives bytes written last, with no reply after them, time to leave the server's line
// first: a local port's close lets its output drain, but ser2net flushes its line as soon as the
// connection ends, which can drop the bytes it has just passed on (seen with a mode message
// before a group's close, on a pseudo-terminal on a busy machine).
class TcpSerialDevice : public SerialDevice {
 public:
  // A connection must be made within this (name resolution included).
  static constexpr uint32_t kConnectTimeoutMs = 3000;
  // Data bytes held from the server until they are read, as a UART driver's receive queue holds
  // them (Windows' default is 4096 bytes): 8 times the longest read of a read-out (515 bytes),
  // 2 s of the line at 19200 baud. While it is full nothing is taken from the socket, and TCP's
  // flow control holds the server back, however much it sends.
  static constexpr size_t kReceiveQueueBytes = 4096;

  // `addressText` names the port in failure texts ("tcp://host:7000").
  TcpSerialDevice(std::string host, uint16_t port, std::string addressText);
  ~TcpSerialDevice() override;

  // Connects to the address given at construction.
  bool Open() override;
  // The settings last set (19200 8N1 before that): the server's line is not asked.
  bool GetLineSettings(LineSettings& settings) override;
  bool SetLineSettings(const LineSettings& settings) override;
  bool GetTimeouts(Timeouts& timeouts) override;
  bool SetTimeouts(const Timeouts& timeouts) override;
  bool Write(const uint8_t* data, size_t length, size_t& written) override;
  bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) override;
  bool ReadWaiting(uint8_t* data, size_t length, size_t& received) override;
  void Close() override;

 protected:
  // After the connection is made: false (with Fail called) when the port cannot be used.
  virtual bool Negotiate() { return true; }
  // Takes bytes that came from the server: data bytes go to m_data, which has room for them (a
  // decoding never makes more data bytes than it takes).
  virtual void Decode(const uint8_t* raw, size_t length);
  // The bytes that carry `data` to the server.
  virtual void Encode(const uint8_t* data, size_t length, std::vector<uint8_t>& out);

  // Sends `bytes` as they are, within `deadlineUs`; false (with Fail called) when they did not go.
  bool SendRaw(const std::vector<uint8_t>& bytes, uint64_t deadlineUs);
  // Takes what the server has sent, as far as m_data has room, without waiting: false (with Fail
  // called) once the connection has ended.
  bool Pump();
  // Waits for the server until `deadlineUs` and takes what came: false once the connection has
  // ended or the wait failed. With m_data full it only waits: nothing can be taken.
  bool PumpUntil(uint64_t deadlineUs);
  // After attempt 0 of setting up a connection ended by the server right after our previous
  // connection to the address closed: true, the connection closed and a pause waited, when it is
  // worth one more attempt.
  bool TurnedAway(int attempt);
  // Records the cause of a failure as the process's last network failure.
  void Fail(const std::string& cause);
  // Before the connection is closed with bytes written that no reply has followed: waits until
  // the server's line has had time to carry them (Close keeps the last failure as it was).
  virtual void Drain();
  // Sleeps until the line, given the bytes from `fromUs`, has carried them, plus a margin.
  void WaitLineTime(uint64_t fromUs) const;

  ByteQueue m_data{kReceiveQueueBytes};  // data bytes from the server, not yet read
  LineSettings m_settings{19200, 8, 0, 0, 0};

 private:
  // The cause of the connection's end, with a hint when the server ended it right away, as one
  // that serves a single client does while another holds its line.
  std::string EndCause() const;
  std::string ConnectionCause(std::string cause) const;

  std::string m_host;
  uint16_t m_port;
  std::string m_addressText;
  std::unique_ptr<NetSocket> m_socket;
  bool m_ended = false;  // the server closed or reset the connection
  // The connection's first bytes, up to two: a Telnet server (an RFC 2217 port given as tcp://)
  // opens with its option negotiation, which is no monitor's reply.
  std::vector<uint8_t> m_opening;
  bool m_speaksTelnet = false;
  bool m_answered = false;      // a read on this connection has had a byte
  bool m_silenceNoted = false;  // the last network failure is this connection's silence
  uint64_t m_connectedUs = 0;
  size_t m_unanswered = 0;  // bytes written since the last byte read
  uint64_t m_lastWriteUs = 0;
  Timeouts m_timeouts{};
};
