#include "PtyServer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace {

// How often the exclusive flag is cleared where no watch on the port's openings can be had.
constexpr int kExclusiveTickMs = 10;

std::string ErrnoText(const std::string& what) { return what + ": " + strerror(errno); }

// The link is ours only while it still points at our slave; someone may have replaced it.
bool LinkPointsAt(const std::string& link, const std::string& target) {
  char buffer[4096];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 && std::string(buffer, static_cast<size_t>(n)) == target;
}

}  // namespace

PtyServer::PtyServer(MonitorSimulator& monitor) : m_monitor(monitor), m_start(std::chrono::steady_clock::now()) {}

PtyServer::~PtyServer() { Close(); }

bool PtyServer::Open(const std::string& linkPath, std::string& error) {
  m_master = posix_openpt(O_RDWR | O_NOCTTY);
  if (m_master < 0) {
    error = ErrnoText("posix_openpt");
    return false;
  }
  const char* name = nullptr;
  if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || (name = ptsname(m_master)) == nullptr) {
    error = ErrnoText("pty slave");
    return false;
  }
  m_slavePath = name;

  // Without a slave open the master reads EIO, and the pty resets its settings on the next
  // first open; the host opens and closes per exchange, so one slave stays open here. It takes
  // no exclusive lock: the host's own open must succeed.
  m_heldSlave = open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (m_heldSlave < 0) {
    error = ErrnoText(m_slavePath);
    return false;
  }
  // Wine's server opens a COM device without O_NOCTTY; made the controlling terminal of this
  // process first, the pty cannot become Wine's, whose server would get SIGHUP when we end.
  if (setsid() >= 0) ioctl(m_heldSlave, TIOCSCTTY, 0);

  termios settings{};
  if (tcgetattr(m_heldSlave, &settings) != 0) {
    error = ErrnoText("tcgetattr");
    return false;
  }
  cfmakeraw(&settings);  // no echo, no XON/XOFF, no line editing or translation
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, B19200);
  cfsetospeed(&settings, B19200);
  if (tcsetattr(m_heldSlave, TCSANOW, &settings) != 0) {
    error = ErrnoText("tcsetattr");
    return false;
  }
  const int flags = fcntl(m_master, F_GETFL);
  if (flags < 0 || fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
    error = ErrnoText("fcntl");
    return false;
  }

#ifdef __linux__
  // A host that opens exclusively (TIOCEXCL) leaves the flag on the tty when it closes, since our
  // slave keeps the tty alive, and its next open would fail with EBUSY. Closings are seen here
  // and the flag is cleared after each.
  m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_watch >= 0 && inotify_add_watch(m_watch, m_slavePath.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    const int why = errno;
    close(m_watch);
    m_watch = -1;
    errno = why;
  }
  // Without a watch (the user's inotify instances used up, as by a large set of simulators) the
  // flag is cleared on a short tick instead: while a host holds the port, only its lock then
  // keeps others out.
  if (m_watch < 0) {
    std::fprintf(stderr,
                 "monitor-sim: no watch on the port's openings (inotify: %s); the exclusive flag a host "
                 "leaves is cleared every %d ms instead\n",
                 strerror(errno), kExclusiveTickMs);
  }
#endif

  if (!linkPath.empty()) {
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
      error = linkPath + " exists and is not a symbolic link";
      return false;
    }
    // Made under a temporary name and renamed over the old link, so the path is never missing.
    const std::string temporary = linkPath + ".monitor-sim." + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(m_slavePath.c_str(), temporary.c_str()) != 0) {
      error = ErrnoText("symlink " + linkPath);
      return false;
    }
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
      error = ErrnoText("rename " + linkPath);
      unlink(temporary.c_str());
      return false;
    }
    m_linkPath = linkPath;
  }
  return true;
}

bool PtyServer::Connect(const std::string& socketPath, std::string& error) {
  sockaddr_un address{};
  if (socketPath.size() >= sizeof address.sun_path) {
    error = socketPath + ": path too long for a socket";
    return false;
  }
  address.sun_family = AF_UNIX;
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  m_master = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_master < 0 || connect(m_master, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      fcntl(m_master, F_SETFL, O_NONBLOCK) != 0) {
    error = ErrnoText(socketPath);
    return false;
  }
  m_socket = true;
  m_slavePath = socketPath;
  return true;
}

PtyServer::End PtyServer::Run(int stopFd, double seconds) {
  using namespace std::chrono;
  const bool limited = seconds > 0;
  const Time end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
  for (;;) {
    Time now = steady_clock::now();
    bool hangUp = false;
    Deliver(now, hangUp);
    if (hangUp) {
      Trace(m_socket ? "hang-up: connection closed" : "hang-up: pty closed");
      Close();
      return End::HungUp;
    }
    if (limited && now >= end) return End::TimeUp;

    Time wake = limited ? end : Time::max();
    if (!m_pending.empty()) wake = std::min(wake, m_pending.begin()->first);
    int timeout = -1;
    if (wake != Time::max()) {
      // Rounded up, so that a due chunk is never polled for in a busy loop.
      const auto wait = duration_cast<microseconds>(wake - now).count();
      timeout = static_cast<int>(std::max<long long>(0, (wait + 999) / 1000));
    }

#ifdef __linux__
    const bool ticking = !m_socket && m_watch < 0;
    if (ticking) timeout = timeout < 0 ? kExclusiveTickMs : std::min(timeout, kExclusiveTickMs);
#endif

    pollfd fds[3] = {{m_master, POLLIN, 0}, {stopFd, POLLIN, 0}, {m_watch, POLLIN, 0}};
    if (m_outDone < m_out.size()) fds[0].events |= POLLOUT;
    const nfds_t count = m_watch >= 0 ? 3 : 2;
    if (poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      Trace(ErrnoText("poll"));
      return End::Failed;
    }
    if (fds[1].revents != 0) return End::Stopped;
    if (count == 3 && fds[2].revents != 0) WatchOpenings();
#ifdef __linux__
    if (ticking) ioctl(m_heldSlave, TIOCNXCL);
#endif
    now = steady_clock::now();
    bool peerGone = false;
    if (fds[0].revents & POLLIN) {
      Receive(now, peerGone);
    } else if (m_socket && (fds[0].revents & (POLLHUP | POLLERR))) {
      peerGone = true;
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Not expected while our slave is open; do not spin on it.
      poll(nullptr, 0, 20);
    }
    if (peerGone) {
      Trace("the far end closed the connection");
      Close();
      return End::HungUp;
    }
    if (fds[0].revents & POLLOUT) Flush();
  }
}

void PtyServer::Receive(Time now, bool& peerGone) {
  uint8_t buffer[4096];
  const ssize_t n = read(m_master, buffer, sizeof buffer);
  // A socket reads 0 once its far end has closed it.
  if (m_socket && (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))) peerGone = true;
  if (n <= 0) return;
  // Each chunk's delay counts from the one before; the first from now.
  Time due = now;
  for (PeerChunk& chunk : m_monitor.Receive(buffer, static_cast<size_t>(n))) {
    due += std::chrono::milliseconds(chunk.delayMs);
    m_pending.emplace(due, std::move(chunk));
  }
  TraceLog();
}

void PtyServer::Deliver(Time now, bool& hangUp) {
  while (!m_pending.empty() && m_pending.begin()->first <= now) {
    PeerChunk chunk = std::move(m_pending.begin()->second);
    m_pending.erase(m_pending.begin());
    m_out.insert(m_out.end(), chunk.bytes.begin(), chunk.bytes.end());
    if (chunk.hangUp) {
      Flush();  // what came before the hang-up goes out if the pty takes it
      hangUp = true;
      return;
    }
  }
  Flush();
}

void PtyServer::Flush() {
  while (m_outDone < m_out.size()) {
    const ssize_t n = write(m_master, m_out.data() + m_outDone, m_out.size() - m_outDone);
    if (n <= 0) break;  // the pty is full (EAGAIN): POLLOUT tells when it takes more
    if (m_verbose) Trace("wrote " + std::to_string(n) + " bytes");
    m_outDone += static_cast<size_t>(n);
  }
  if (m_outDone == m_out.size()) {
    m_out.clear();
    m_outDone = 0;
  }
}

void PtyServer::WatchOpenings() {
#ifdef __linux__
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = read(m_watch, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(p);
      if (event->mask & IN_OPEN) Trace("port opened");
      if (event->mask & IN_CLOSE) {
        Trace("port closed");
        ioctl(m_heldSlave, TIOCNXCL);
      }
      p += sizeof(inotify_event) + event->len;
    }
  }
#endif
}

void PtyServer::Close() {
  if (!m_linkPath.empty() && LinkPointsAt(m_linkPath, m_slavePath)) unlink(m_linkPath.c_str());
  m_linkPath.clear();
  if (m_watch >= 0) close(m_watch);
  if (m_heldSlave >= 0) close(m_heldSlave);
  if (m_master >= 0) close(m_master);
  m_watch = m_heldSlave = m_master = -1;
}

void PtyServer::Trace(const std::string& text) {
  if (!m_verbose) return;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  std::fprintf(stderr, "[%9.3f] %s\n", t, text.c_str());
}

void PtyServer::TraceLog() {
  const std::string log = m_monitor.Log();
  m_monitor.ClearLog();
  if (!m_verbose) return;
  size_t begin = 0;
  for (size_t end; (end = log.find('\n', begin)) != std::string::npos; begin = end + 1)
    Trace(log.substr(begin, end - begin));
}
