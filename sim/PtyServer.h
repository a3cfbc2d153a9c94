#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MonitorSimulator.h"

// Serves a MonitorSimulator on a pseudo-terminal, or a socket connection, in real time (POSIX
// only). The host opens the
// slave side by its path, or by a symbolic link to it, as often as it likes: the server holds a
// slave descriptor of its own, so the line stays up between the host's openings and keeps the
// raw settings. Replies go out when their delays are due, while receiving goes on.
class PtyServer {
 public:
  enum class End { Stopped, TimeUp, HungUp, Failed };

  explicit PtyServer(MonitorSimulator& monitor);
  ~PtyServer();  // closes the pty and removes the link
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Opens the pty and sets it raw; with a non-empty `linkPath`, points a symbolic link there at
  // the slave (replacing an existing link, never another kind of file). False with a reason.
  bool Open(const std::string& linkPath, std::string& error);
  // Serves over a connection to the Unix stream socket at `socketPath` instead, such as a virtual
  // machine's serial channel (QEMU's socket chardev behind an emulated USB adapter, which plugs
  // the adapter in while the connection stands). The run ends when the far end closes it; the
  // monitor's hang-up closes it, which unplugs such an adapter. False with a reason.
  bool Connect(const std::string& socketPath, std::string& error);
  const std::string& SlavePath() const { return m_slavePath; }

  // Traffic and port openings go to stderr with a time stamp.
  void SetVerbose(bool verbose) { m_verbose = verbose; }

  // Serves until a byte arrives on `stopFd` (a signal handler's pipe), `seconds` pass (0: no
  // limit) or the monitor hangs up, which closes the pty and removes the link at once.
  End Run(int stopFd, double seconds);

 private:
  using Time = std::chrono::steady_clock::time_point;

  void Receive(Time now, bool& peerGone);
  void Deliver(Time now, bool& hangUp);
  void Flush();
  void WatchOpenings();
  void Close();
  void Trace(const std::string& text);
  void TraceLog();

  MonitorSimulator& m_monitor;
  int m_master = -1;
  int m_heldSlave = -1;
  int m_watch = -1;  // inotify descriptor on the slave, where the platform has it
  std::string m_slavePath;
  std::string m_linkPath;
  bool m_verbose = false;
  bool m_socket = false;  // m_master is a connected socket, not a pty
  Time m_start;
  std::multimap<Time, PeerChunk> m_pending;  // equal times keep their order
  std::vector<uint8_t> m_out;                // due bytes the pty has not taken yet
  size_t m_outDone = 0;
};
