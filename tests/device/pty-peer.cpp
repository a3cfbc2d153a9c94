// The far end of a device test: a pseudo-terminal that answers just enough to time a read and
// to check that every byte value crosses the line unchanged. Prints the slave's path on one line,
// then serves until it is killed.
//
//   "&H\n"                      -> ">TEST\r\n", 20 ms later
//   "&B\n" + bytes 0x00..0xFF   -> bytes 0x00..0xFF when all 256 arrived unchanged, else "BAD\r\n"
//   anything else               -> silence
//
// Usage: pty-peer [--tty-defaults] [--verbose]
//   --tty-defaults  leave the slave's line settings as a new tty has them (IXON, ICRNL, ...);
//                   by default they are raw, as a serial port that no program has configured for
//                   text is on Windows.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool g_verbose = false;

void Send(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = write(fd, bytes.data() + done, bytes.size() - done);
    if (r <= 0) return;
    done += static_cast<size_t>(r);
  }
}

void Trace(const char* what, const unsigned char* data, size_t length) {
  if (!g_verbose) return;
  std::fprintf(stderr, "pty-peer %s %zu:", what, length);
  for (size_t i = 0; i < length; ++i) std::fprintf(stderr, " %02X", data[i]);
  std::fprintf(stderr, "\n");
}

bool StartsWith(const Bytes& b, const char* text) {
  const size_t n = std::strlen(text);
  return b.size() >= n && std::memcmp(b.data(), text, n) == 0;
}

// Answers what `pending` holds so far; drops what it has answered or cannot use.
void Serve(int master, Bytes& pending) {
  for (;;) {
    if (pending.empty()) return;
    if (pending[0] != '&') {
      pending.erase(pending.begin());
      continue;
    }
    if (StartsWith(pending, "&B\n")) {
      if (pending.size() < 3 + 256) return;
      bool unchanged = true;
      for (int i = 0; i < 256; ++i) unchanged = unchanged && pending[3 + i] == i;
      pending.erase(pending.begin(), pending.begin() + 3 + 256);
      Bytes reply;
      if (unchanged) {
        for (int i = 0; i < 256; ++i) reply.push_back(static_cast<unsigned char>(i));
      } else {
        reply = {'B', 'A', 'D', '\r', '\n'};
      }
      Trace("sends", reply.data(), reply.size());
      Send(master, reply);
      continue;
    }
    size_t end = 0;
    while (end < pending.size() && pending[end] != '\n') ++end;
    if (end == pending.size()) return;  // a command still on its way
    const std::string command(pending.begin(), pending.begin() + static_cast<long>(end));
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(end) + 1);
    if (command == "&H") {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const Bytes reply = {'>', 'T', 'E', 'S', 'T', '\r', '\n'};
      Trace("sends", reply.data(), reply.size());
      Send(master, reply);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool ttyDefaults = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tty-defaults") == 0) {
      ttyDefaults = true;
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      g_verbose = true;
    } else {
      std::fprintf(stderr, "usage: pty-peer [--tty-defaults] [--verbose]\n");
      return 2;
    }
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pty-peer: posix_openpt");
    return 1;
  }
  const char* path = ptsname(master);
  // Kept open for the peer's whole life: with no slave open the master reads EIO, and the host
  // opens and closes the port once per exchange.
  const int slave = path ? open(path, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    std::perror("pty-peer: open slave");
    return 1;
  }
  // Make the pseudo-terminal this process's controlling terminal, so that nobody else gets it
  // as theirs: the wineserver, a session leader, opens devices without O_NOCTTY and would
  // otherwise take it and be sent SIGHUP when the peer goes away.
  if (setsid() >= 0) ioctl(slave, TIOCSCTTY, 0);
  if (!ttyDefaults) {
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  std::printf("%s\n", path);
  std::fflush(stdout);

  Bytes pending;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, 1000);
    if (ready == 0) pending.clear();  // a second of quiet ends whatever was half sent
    if (ready <= 0) continue;
    unsigned char chunk[1024];
    const ssize_t r = read(master, chunk, sizeof chunk);
    if (r < 0) {
      std::perror("pty-peer: read");
      return 1;
    }
    Trace("received", chunk, static_cast<size_t>(r));
    pending.insert(pending.end(), chunk, chunk + r);
    Serve(master, pending);
  }
}
