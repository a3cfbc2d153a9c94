#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "ReadTiming.h"
#include "SerialDevice.h"

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The end-of-data character goes to VEOF, which some System V termios share with VMIN/VTIME.
static_assert(VEOF != VMIN && VEOF != VTIME, "VEOF has no slot of its own");

struct Speed {
  uint32_t baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

struct ByteSize {
  uint8_t bits;
  tcflag_t flag;
};

constexpr ByteSize kByteSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

uint64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// A time-out that both the Windows total rule and poll() understand: constant plus
// multiplier per byte, "none" when both are zero.
uint64_t TotalDeadline(uint64_t startUs, uint32_t multiplier, uint32_t constant, size_t length) {
  if (multiplier == 0 && constant == 0) return kNever;
  return startUs + (uint64_t{constant} + uint64_t{multiplier} * length) * 1000u;
}

// Milliseconds for poll(), rounded up so that a wait never ends before its deadline.
int PollTimeout(uint64_t deadlineUs, uint64_t nowUs) {
  if (deadlineUs == kNever) return -1;
  if (deadlineUs <= nowUs) return 0;
  const uint64_t ms = (deadlineUs - nowUs + 999) / 1000;
  return ms > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(ms);
}

class PosixSerialDevice final : public SerialDevice {
 public:
  explicit PosixSerialDevice(std::string path) : m_path(std::move(path)) {}
  ~PosixSerialDevice() override { Close(); }

  bool Open() override {
    Close();
    // O_NONBLOCK: neither the open (waiting for carrier) nor a transfer may block beyond the
    // time-outs; poll() does the waiting.
    const int fd = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Exclusive use, as a Windows port opened with share mode 0. TIOCEXCL refuses further opens
    // of the tty, but not to root; the lock refuses them to everyone who asks for it, and a
    // second opening in this process gets a description of its own and is refused too.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return false;
    }
    ioctl(fd, TIOCEXCL);
    m_fd = fd;
    m_haveSettings = false;
    m_timeouts = Timeouts{};
    return true;
  }

  bool GetLineSettings(LineSettings& settings) override {
    if (m_fd < 0 || tcgetattr(m_fd, &m_tio) != 0) return false;
    m_haveSettings = true;
    settings.baudRate = 0;
    for (const Speed& s : kSpeeds)
      if (cfgetospeed(&m_tio) == s.code) settings.baudRate = s.baud;
    settings.byteSize = 8;
    for (const ByteSize& b : kByteSizes)
      if ((m_tio.c_cflag & CSIZE) == b.flag) settings.byteSize = b.bits;
    // Windows codes: 0 none, 1 odd, 2 even; 0 one stop bit, 2 two.
    settings.parity = !(m_tio.c_cflag & PARENB) ? 0 : (m_tio.c_cflag & PARODD) ? 1 : 2;
    settings.stopBits = (m_tio.c_cflag & CSTOPB) ? 2 : 0;
    settings.eofChar = static_cast<char>(m_tio.c_cc[VEOF]);
    return true;
  }

  bool SetLineSettings(const LineSettings& settings) override {
    if (m_fd < 0 || !m_haveSettings) return false;
    termios tio = m_tio;
    speed_t speed = 0;
    bool known = false;
    for (const Speed& s : kSpeeds)
      if (s.baud == settings.baudRate) speed = s.code, known = true;
    if (!known || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;

    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    bool sized = false;
    for (const ByteSize& b : kByteSizes)
      if (b.bits == settings.byteSize) tio.c_cflag |= b.flag, sized = true;
    if (!sized) return false;
    // Windows codes: parity 0 none, 1 odd, 2 even (mark and space have no portable termios form);
    // stop bits 0 one, 2 two (termios offers no 1.5).
    if (settings.parity > 2 || (settings.stopBits != 0 && settings.stopBits != 2)) return false;
    if (settings.parity != 0) tio.c_cflag |= PARENB;
    if (settings.parity == 1) tio.c_cflag |= PARODD;
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_cflag |= CLOCAL | CREAD;  // CRTSCTS stays as the port had it

    // A binary line: every byte passes as it is. No XON/XOFF either, although Windows keeps
    // its flow-control fields: a tty starts with IXON, which would swallow 0x11 and 0x13 in
    // SysEx data and checksums.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    if (settings.parity != 0)
      tio.c_iflag |= INPCK;
    else
      tio.c_iflag &= ~INPCK;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // Reads never block in the kernel; the time-outs are kept by poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // VEOF is the nearest thing to the end-of-data character. Like EofChar in a Windows driver's
    // binary mode it changes nothing on the wire: termios acts on it only in canonical mode.
    tio.c_cc[VEOF] = static_cast<cc_t>(settings.eofChar);

    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) return false;
    // tcsetattr succeeds when any part applies; read back what the port really took.
    return tcgetattr(m_fd, &m_tio) == 0 && cfgetospeed(&m_tio) == speed;
  }

  bool GetTimeouts(Timeouts& timeouts) override {
    if (m_fd < 0) return false;
    timeouts = m_timeouts;
    return true;
  }

  bool SetTimeouts(const Timeouts& timeouts) override {
    if (m_fd < 0) return false;
    m_timeouts = timeouts;
    return true;
  }

  // Bytes count as written once the tty has taken them; the write time-out bounds the wait
  // for room in its buffer (a peer that does not read, or hardware flow control).
  bool Write(const uint8_t* data, size_t length, size_t& written) override {
    written = 0;
    if (m_fd < 0) return false;
    const uint64_t deadline =
        TotalDeadline(NowUs(), m_timeouts.writeTotalMultiplier, m_timeouts.writeTotalConstant, length);
    while (written < length) {
      const ssize_t r = write(m_fd, data + written, length - written);
      if (r > 0) {
        written += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{m_fd, POLLOUT, 0};
      const int timeout = PollTimeout(deadline, NowUs());
      if (timeout == 0) break;
      const int n = poll(&p, 1, timeout);
      if (n < 0 && errno != EINTR) return false;
      if (n > 0 && !(p.revents & POLLOUT) && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
  }

  // Ends as ReadTiming says: all bytes came, the reply is complete, the deadline passed, or the
  // line hung up.
  bool ReadReply(uint8_t* data, size_t length, const ReplyEnd& end, size_t& received, ReadEnd& why) override {
    received = 0;
    if (m_fd < 0) return false;
    ReadTiming timing(m_timeouts, length, NowUs(), end);
    bool hangUpSeen = false;
    // A reply is seldom there the moment a read begins: the first look is poll(), which returns
    // at once when bytes wait, not a read that would find nothing. Every later look reads.
    bool readNow = false;
    while (!timing.EndsNow()) {
      if (readNow) {
        const ssize_t r = read(m_fd, data + received, length - received);
        if (r > 0) {
          timing.BytesArrived(data, static_cast<size_t>(r), NowUs());
          received += static_cast<size_t>(r);
          continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // A pseudo-terminal whose far end went away reads EIO, a hung-up tty reads 0 after
        // poll() reported the hang-up; with VMIN and VTIME zero an empty tty reads 0 too.
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (hangUpSeen) return false;
      }

      // Past the deadline the read ends (having looked once); at it, poll() once more without
      // waiting, so that a byte there is still taken.
      const uint64_t now = NowUs();
      if (!timing.Within(now)) {
        if (readNow) break;
        readNow = true;
        continue;
      }
      pollfd p{m_fd, POLLIN, 0};
      const int n = poll(&p, 1, PollTimeout(timing.DeadlineUs(), now));
      if (n < 0 && errno != EINTR) return false;
      if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) hangUpSeen = true;
      readNow = true;
    }
    why = timing.Reason();
    return true;
  }

  bool ReadWaiting(uint8_t* data, size_t length, size_t& received) override {
    received = 0;
    if (m_fd < 0) return false;
    for (;;) {
      const ssize_t r = read(m_fd, data, length);
      if (r >= 0) {
        received = static_cast<size_t>(r);
        return true;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno != EINTR) return false;
    }
  }

  void Close() override {
    if (m_fd < 0) return;
    // The exclusive flag belongs to the tty, not to this opening, and outlives it while the
    // far end (a pseudo-terminal's peer) keeps the device open.
    ioctl(m_fd, TIOCNXCL);
    close(m_fd);  // releases the lock too
    m_fd = -1;
  }

 private:
  std::string m_path;
  int m_fd = -1;
  termios m_tio{};  // as the port reported it; SetLineSettings changes only our fields
  bool m_haveSettings = false;
  Timeouts m_timeouts{};
};

}  // namespace

std::unique_ptr<SerialDevice> LocalSerialDevice(const std::string& path) {
  return std::make_unique<PosixSerialDevice>(path);
}
