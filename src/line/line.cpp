#include "line/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "line/charset.h"
#include "line/line_connect.h"
#include "line/telnet_line.h"
#include "platform/clock.h"
#include "platform/local_terminal.h"
#include "platform/platform.h"
#include "platform/signal_wait.h"

namespace tarvex {

namespace {

// What the caller's connection is, which decides how carrier and hang-up are seen.
enum class LineKind {
  ModemTty,  // a serial port with modem lines: carrier is DCD
  Tty,       // a pty or a port without modem lines: the peer is there until the tty hangs up
  Socket,    // the peer is there until it closes its end
  Stream,    // a pipe or anything else: until the end of the input or a broken pipe
};

// The standard rates a serial port offers, for the nearest match to what the driver asks.
struct Rate {
  std::int32_t bitsPerSecond;
  speed_t code;
};
constexpr std::array<Rate, 14> kRates = {{{300, B300},
                                         {600, B600},
                                         {1200, B1200},
                                         {1800, B1800},
                                         {2400, B2400},
                                         {4800, B4800},
                                         {9600, B9600},
                                         {19200, B19200},
                                         {38400, B38400},
                                         {57600, B57600},
                                         {115200, B115200},
                                         {230400, B230400},
                                         {460800, B460800},
                                         {921600, B921600}}};

speed_t NearestRate(std::int32_t bitsPerSecond) {
  const Rate* best = &kRates[0];
  for (const Rate& rate : kRates)
    if (std::llabs(std::int64_t(rate.bitsPerSecond) - bitsPerSecond) <
        std::llabs(std::int64_t(best->bitsPerSecond) - bitsPerSecond))
      best = &rate;
  return best->code;
}

bool HasModemLines(int fd) {
  int status = 0;
  return ioctl(fd, TIOCMGET, &status) == 0;
}

bool IsSocket(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

class FdLine : public Line {
 public:
  // ownsFd: the door opened the device and closes it; stdio and inherited descriptors stay
  // open for whoever gave them.
  FdLine(int readFd, int writeFd, bool ownsFd) : readFd_(readFd), writeFd_(writeFd), owns_(ownsFd) {
    if (isatty(readFd_)) {
      kind_ = HasModemLines(readFd_) ? LineKind::ModemTty : LineKind::Tty;
      MakeRaw();
    } else {
      kind_ = IsSocket(readFd_) ? LineKind::Socket : LineKind::Stream;
    }
    if (kind_ != LineKind::Socket) {
      ownRead_ = OpenOwnDescription(readFd_, O_RDONLY);
      ownWrite_ = OpenOwnDescription(writeFd_, O_WRONLY);
    }
  }

  ~FdLine() override { Close(); }

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    carrierSeen_ = false;
    if (closed_ || gone_ || size == 0) return 0;
    if (kind_ == LineKind::Socket || ownRead_ >= 0) return ReceiveAtOnce(buffer, size);
    // Only what poll says is there is read, so a blocking descriptor never blocks here.
    pollfd input{readFd_, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || !(input.revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    ssize_t n = read(readFd_, buffer, size);
    if (n > 0) return std::size_t(n);
    if (n == 0) {
      // A raw tty answers 0 for "nothing yet"; anything else has reached its end.
      if (kind_ == LineKind::Socket || kind_ == LineKind::Stream) gone_ = true;
      else if (input.revents & (POLLHUP | POLLERR)) gone_ = true;
      return 0;
    }
    if (errno == EIO || errno == ECONNRESET || errno == ENOTCONN) gone_ = true;
    return 0;
  }

  std::size_t Send(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
    carrierSeen_ = false;
    if (closed_ || gone_) return 0;
    std::int64_t until = MonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    std::size_t sent = 0;
    // A line that has room takes the block at once; poll is asked only when it had none.
    if (kind_ == LineKind::Socket || ownWrite_ >= 0) return SendAtOnce(data, size, until);
    while (sent < size) {
      std::int64_t left = until - MonotonicMs();
      pollfd output{writeFd_, POLLOUT, 0};
      int ready = PollWithEndSignals(&output, 1, left > 0 ? int(left) : 0);
      if (ready < 0 && errno == EINTR) return sent;  // a signal: the caller looks why
      if (ready <= 0) return sent;                   // the line took nothing in time
      if (output.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        gone_ = true;
        return sent;
      }
      ssize_t n = WriteSome(data + sent, size - sent);
      if (n > 0) {
        sent += std::size_t(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR) && left > 0) continue;
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return sent;
      if (n < 0 && (errno == EPIPE || errno == EIO || errno == ECONNRESET)) gone_ = true;
      return sent;
    }
    return sent;
  }

  bool Carrier() override {
    if (closed_ || gone_) return false;
    if (carrierSeen_) {
      carrierSeen_ = false;
      return true;
    }
    if (kind_ == LineKind::ModemTty) {
      int status = 0;
      // A tty that the kernel hung up (DCD dropped with CLOCAL off) refuses the ioctl.
      if (ioctl(readFd_, TIOCMGET, &status) != 0) gone_ = true;
      else return (status & TIOCM_CAR) != 0;
      return false;
    }
    if (HungUp(readFd_) || (writeFd_ != readFd_ && HungUp(writeFd_))) gone_ = true;
    return !gone_;
  }

  // The wait has just looked for a hang-up on the one descriptor: the carrier check that
  // follows it (every wait is followed by one) needs no poll of its own. DCD is no event of
  // poll's, and a line written on a second descriptor was not watched there.
  void Watched(short revents) override {
    carrierSeen_ = kind_ != LineKind::ModemTty && writeFd_ == readFd_ &&
                   !(revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP));
  }

  void SetSpeed(std::int32_t bitsPerSecond) override {
    termios settings;
    if (!IsTty() || tcgetattr(readFd_, &settings) != 0) return;
    speed_t rate = NearestRate(bitsPerSecond);
    cfsetispeed(&settings, rate);
    cfsetospeed(&settings, rate);
    tcsetattr(readFd_, TCSANOW, &settings);
  }

  void SetFormat(int dataBits, int parity, int stopBits) override {
    termios settings;
    if (!IsTty() || tcgetattr(readFd_, &settings) != 0) return;
    constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
    if (dataBits < 5 || dataBits > 8) return;
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    settings.c_cflag |= kSizes[dataBits - 5];
    if (parity == 1) settings.c_cflag |= PARENB;
    if (parity == 2) settings.c_cflag |= PARENB | PARODD;
    if (stopBits == 2) settings.c_cflag |= CSTOPB;
    tcsetattr(readFd_, TCSANOW, &settings);
  }

  int Fd() override { return closed_ ? -1 : readFd_; }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    for (int* own : {&ownRead_, &ownWrite_}) {
      if (*own >= 0) close(*own);
      *own = -1;
    }
    if (IsTty()) {
      // Let the last bytes (the goodbye) go out, but not for ever: a caller who has gone may
      // hold CTS low, and a drain without limit would keep the BBS from its line.
      WaitForOutputDrained(2000);
      int rts = TIOCM_RTS;
      if (kind_ == LineKind::ModemTty) ioctl(readFd_, TIOCMBIC, &rts);
      if (haveSaved_) {
        termios back = saved_;
        // Closing a port with HUPCL lowers DTR, which hangs the caller up; the door leaves DTR
        // raised for the BBS, so a port it closes itself keeps HUPCL off.
        if (owns_) back.c_cflag &= ~HUPCL;
        tcsetattr(readFd_, TCSANOW, &back);
      }
    }
    if (owns_) close(readFd_);
  }

 private:
  int readFd_;
  int writeFd_;
  bool owns_;
  LineKind kind_ = LineKind::Stream;
  bool haveSaved_ = false;
  termios saved_{};
  bool gone_ = false;
  bool closed_ = false;
  bool carrierSeen_ = false;  // by the last wait, with nothing done on the line since
  // The line's own non-blocking opens of the tty or pipe (see OpenOwnDescription); -1 where
  // there is none, and the shared descriptor is read after a poll and written non-blocking
  // one write at a time.
  int ownRead_ = -1;
  int ownWrite_ = -1;

  bool IsTty() const { return kind_ == LineKind::ModemTty || kind_ == LineKind::Tty; }

  // The descriptor is shared with the BBS and with the door's children, which expect it
  // blocking; a flag set on it would be theirs too, and left set if the door were killed. A
  // second open of the same tty or pipe is the door's alone: non-blocking for good, so that a
  // read or a write never waits and needs no poll before it and no flags changed around it.
  // -1 when it cannot be opened (no /proc, a tty opened exclusively) or is not the same file.
  static int OpenOwnDescription(int fd, int access) {
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(name.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat shared, mine;
    if (fstat(fd, &shared) == 0 && fstat(own, &mine) == 0 && shared.st_dev == mine.st_dev &&
        shared.st_ino == mine.st_ino && shared.st_rdev == mine.st_rdev)
      return own;
    close(own);
    return -1;
  }

  // Receive on a descriptor that never blocks: a socket asked per call, or the line's own open.
  // A raw tty answers 0 both for "nothing yet" and after a hang-up; Carrier tells the two apart.
  std::size_t ReceiveAtOnce(std::uint8_t* buffer, std::size_t size) {
    const ssize_t n = kind_ == LineKind::Socket ? recv(readFd_, buffer, size, MSG_DONTWAIT)
                                                : read(ownRead_, buffer, size);
    if (n > 0) return std::size_t(n);
    if (n == 0 && !IsTty()) gone_ = true;  // the end of a socket's or pipe's input
    if (n < 0 && (errno == EIO || errno == ECONNRESET || errno == ENOTCONN)) gone_ = true;
    return 0;
  }

  // Send on a descriptor that never blocks: written first, waited on only while the line has
  // no room, until the time given is up.
  std::size_t SendAtOnce(const std::uint8_t* data, std::size_t size, std::int64_t until) {
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t n =
          kind_ == LineKind::Socket
              ? send(writeFd_, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL)
              : write(ownWrite_, data + sent, size - sent);
      if (n > 0) {
        sent += std::size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        if (errno == EPIPE || errno == EIO || errno == ECONNRESET) gone_ = true;
        return sent;
      }
      const std::int64_t left = until - MonotonicMs();
      if (left <= 0) return sent;
      pollfd output{writeFd_, POLLOUT, 0};
      const int ready = PollWithEndSignals(&output, 1, int(left));
      if (ready <= 0) return sent;  // the time is up, or a signal: the caller looks why
      if (output.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        gone_ = true;
        return sent;
      }
    }
    return sent;
  }

  // Raw 8-N-1 without echo, translation or signal keys; reads return at once (the door polls).
  // On a serial port the kernel does CTS flow control, DCD is watched (CLOCAL off) and closing
  // leaves DTR up (HUPCL off). XON/XOFF is the driver's own, so IXON/IXOFF stay off.
  void MakeRaw() {
    haveSaved_ = tcgetattr(readFd_, &saved_) == 0;
    if (!haveSaved_) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cflag |= CREAD;
    raw.c_cflag &= ~HUPCL;
    if (kind_ == LineKind::ModemTty) {
      raw.c_cflag &= ~CLOCAL;
      raw.c_cflag |= CRTSCTS;
    } else {
      raw.c_cflag |= CLOCAL;
    }
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(readFd_, TCSANOW, &raw);
  }

  // As much of the block as the line has room for, without blocking. A socket says so per
  // call; a tty or pipe is made non-blocking for this one write only, because its descriptor is
  // shared with the BBS and with the door's children, which expect it blocking.
  ssize_t WriteSome(const std::uint8_t* data, std::size_t size) {
    if (kind_ == LineKind::Socket) return send(writeFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    const int flags = fcntl(writeFd_, F_GETFL);
    if (flags < 0) return -1;
    if (!(flags & O_NONBLOCK)) fcntl(writeFd_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = write(writeFd_, data, size);
    const int error = errno;
    if (!(flags & O_NONBLOCK)) fcntl(writeFd_, F_SETFL, flags);
    errno = error;
    return n;
  }

  // Hang-up as poll reports it. A pipe or socket whose peer has closed may still hold bytes
  // the caller sent before: the carrier stays until they are read (then read gives the end).
  bool HungUp(int fd) const {
    pollfd probe{fd, short(fd == readFd_ ? (POLLIN | POLLRDHUP) : POLLOUT), 0};
    if (poll(&probe, 1, 0) <= 0) return false;
    if (probe.revents & (POLLERR | POLLNVAL)) return true;
    if (!(probe.revents & (POLLHUP | POLLRDHUP))) return false;
    if (IsTty() || !(probe.revents & POLLIN)) return true;
    // A socket's end of input also reads as "input waiting": a peek tells bytes from the end.
    char next;
    return kind_ == LineKind::Socket && fd == readFd_ &&
           recv(fd, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

  void WaitForOutputDrained(int limitMs) {
    std::int64_t until = MonotonicMs() + limitMs;
    int queued = 0;
    while (ioctl(readFd_, TIOCOUTQ, &queued) == 0 && queued > 0 && MonotonicMs() < until)
      poll(nullptr, 0, 10);
  }
};

// "fd:N" -> N; -1 when the rest is not a plain descriptor number.
int ParseDescriptor(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  return std::atoi(text.c_str());
}

bool SameDevice(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A device number as the kernel encodes it for user space (tty_nr, TIOCGDEV).
dev_t DecodedDevice(unsigned int encoded) {
  return makedev((encoded >> 8) & 0xfff, (encoded & 0xff) | ((encoded >> 12) & 0xfff00));
}

// The door's controlling terminal, as the kernel reports it in /proc/self/stat (tty_nr), so
// that nothing has to open it; 0 when there is none.
dev_t ControllingTerminal() {
  std::FILE* file = std::fopen("/proc/self/stat", "r");
  if (!file) return 0;
  char text[1024];
  std::size_t size = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[size] = '\0';
  // The program name in parentheses may hold anything; the fields follow its last ")".
  const char* rest = std::strrchr(text, ')');
  int pid = 0, group = 0, sessionId = 0;
  unsigned int terminal = 0;
  char state;
  if (!rest || std::sscanf(rest + 1, " %c %d %d %d %u", &state, &pid, &group, &sessionId,
                           &terminal) != 5)
    return 0;
  return DecodedDevice(terminal);
}

bool IsDevTty(const struct stat& device) {
  return S_ISCHR(device.st_mode) && device.st_rdev == makedev(5, 0);
}

// What a descriptor is, as stat sees it, except that a terminal is the terminal itself: one
// opened through /dev/tty (or /dev/console) stats as that name's device, which says nothing
// about the terminal behind it, so the kernel is asked which one it is.
bool DeviceOfDescriptor(int fd, struct stat& device) {
  if (fstat(fd, &device) != 0) return false;
  if (!S_ISCHR(device.st_mode) || !isatty(fd)) return true;
  unsigned int behind = 0;
  if (ioctl(fd, TIOCGDEV, &behind) == 0) device.st_rdev = DecodedDevice(behind);
  else if (IsDevTty(device)) device.st_rdev = ControllingTerminal();
  return true;
}

// What a device path of TARVEX_COMn names, as stat sees it; false for a name that names
// nothing.
bool DeviceOfLineName(const std::string& name, struct stat& device) {
  if (stat(name.c_str(), &device) != 0) return false;
  // /dev/tty stands for whatever the controlling terminal of the opener is.
  if (IsDevTty(device)) {
    device.st_rdev = ControllingTerminal();
    if (device.st_rdev == 0) return false;
  }
  return true;
}

// Descriptors 0 and 1 and the controlling terminal, as stat sees them.
std::vector<struct stat> DoorsTerminals() {
  std::vector<struct stat> terminals;
  for (int fd : {0, 1}) {
    struct stat device;
    if (DeviceOfDescriptor(fd, device)) terminals.push_back(device);
  }
  if (dev_t controlling = ControllingTerminal()) {
    struct stat device {};
    device.st_mode = S_IFCHR;
    device.st_rdev = controlling;
    terminals.push_back(device);
  }
  return terminals;
}

bool IsDoorsTerminal(const struct stat& line) {
  for (const struct stat& terminal : DoorsTerminals())
    if (SameDevice(line, terminal)) return true;
  return false;
}

// A descriptor is the door's terminal by what it is, whatever its number or the name it was
// opened by: the terminal whose session is the door's (its controlling terminal), or the same
// device as the door's own.
bool IsDoorsTerminalDescriptor(int fd) {
  const pid_t session = getsid(0);
  if (isatty(fd) && session > 0 && tcgetsid(fd) == session) return true;
  struct stat line;
  return DeviceOfDescriptor(fd, line) && IsDoorsTerminal(line);
}

// A directory or a regular file has no caller behind it: a session there would write into
// nothing, or over the file. The reason, or empty when the descriptor may be a line.
std::string NoConnection(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "it is a directory";
  if (S_ISREG(info.st_mode)) return "it is a regular file";
  return "";
}

// The filters at the line: telnet next to the connection (it escapes what goes over the
// wire), the caller's character set above it.
std::unique_ptr<Line> WithFilters(std::unique_ptr<Line> line, bool telnet, Charset charset) {
  if (telnet) line = TelnetLine(std::move(line));
  if (charset == Charset::Utf8) line = Utf8Line(std::move(line));
  return line;
}

class PosixLineOpener : public LineOpener {
 public:
  std::unique_ptr<Line> Open(int port, std::string& error) override {
    std::string name = GetEnvironment("TARVEX_COM" + std::to_string(port));
    if (name.empty()) name = "/dev/ttyS" + std::to_string(port - 1);
    Charset charset = Charset::Cp437;
    if (!CharsetOfEnvironment(charset, error)) return nullptr;
    const bool telnet = TelnetWanted(false);
    std::unique_ptr<Line> line = OpenNamed(name, error);
    return line ? WithFilters(std::move(line), telnet, charset) : nullptr;
  }

  std::unique_ptr<Line> OpenHandle(int fd, bool telnet, std::string& error) override {
    Charset charset = Charset::Cp437;
    if (!CharsetOfEnvironment(charset, error)) return nullptr;
    if (fcntl(fd, F_GETFD) < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    error = NoConnection(fd);
    if (!error.empty()) return nullptr;
    // The caller's bytes would be taken as the sysop's keys, and the door's screen drawn over
    // the caller's.
    LocalTerminal* terminal = TheLocalTerminal();
    if (terminal && terminal->HasDisplay() && IsDoorsTerminalDescriptor(fd)) {
      error = "it is the terminal the door draws its screen on";
      return nullptr;
    }
    return WithFilters(std::make_unique<FdLine>(fd, fd, false), telnet, charset);
  }

 private:
  static std::unique_ptr<Line> OpenNamed(const std::string& name, std::string& error) {
    if (name == "stdio") return std::make_unique<FdLine>(0, 1, false);
    if (IsConnectName(name)) return Connected(name, error);
    if (name.rfind("fd:", 0) == 0) {
      int fd = ParseDescriptor(name.substr(3));
      if (fd < 0) {
        error = name + ": not a descriptor number";
        return nullptr;
      }
      if (fcntl(fd, F_GETFD) < 0) {
        error = name + ": " + std::strerror(errno);
        return nullptr;
      }
      if (std::string reason = NoConnection(fd); !reason.empty()) {
        error = name + ": " + reason;
        return nullptr;
      }
      return std::make_unique<FdLine>(fd, fd, false);
    }
    // O_NONBLOCK so that the open does not wait for DCD; the descriptor then blocks as usual
    // (a child program expects that), and the line itself never reads or writes more than
    // poll says it may.
    int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = name + ": " + std::strerror(errno);
      return nullptr;
    }
    if (std::string reason = NoConnection(fd); !reason.empty()) {
      close(fd);
      error = name + ": " + reason;
      return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FdLine>(fd, fd, true);
  }

  // The door's own connection to the BBS's listening port or socket: it closes it at the end,
  // which tells the BBS that the door is done.
  static std::unique_ptr<Line> Connected(const std::string& name, std::string& error) {
    ConnectTarget target;
    int fd = -1;
    if (ParseConnectTarget(name, target, error))
      fd = ConnectToTarget(target, kConnectTimeoutMs, error);
    if (fd < 0) {
      error = name + ": " + error;
      return nullptr;
    }
    return std::make_unique<FdLine>(fd, fd, true);
  }
};

}  // namespace

LineOpener& RealLineOpener() {
  static PosixLineOpener opener;
  return opener;
}

bool LineNamed(int port) { return !GetEnvironment("TARVEX_COM" + std::to_string(port)).empty(); }

bool TelnetWanted(bool byDefault) {
  const std::string setting = GetEnvironment("TARVEX_TELNET");
  if (setting == "1") return true;
  if (setting == "0") return false;
  return byDefault;
}

bool LineIsDoorsTerminal() {
  for (int port = 1; port <= 4; ++port) {
    std::string name = GetEnvironment("TARVEX_COM" + std::to_string(port));
    if (name.empty()) name = "/dev/ttyS" + std::to_string(port - 1);
    if (name == "stdio") return true;
    // A connection the door makes is a socket, never a terminal.
    if (IsConnectName(name)) continue;
    if (name.rfind("fd:", 0) == 0) {
      const int fd = ParseDescriptor(name.substr(3));
      if (fd >= 0 && IsDoorsTerminalDescriptor(fd)) return true;
      continue;
    }
    struct stat line;
    if (DeviceOfLineName(name, line) && IsDoorsTerminal(line)) return true;
  }
  return false;
}

namespace {
Lines installedLines;
}

Lines& TheLines() { return installedLines; }

void InstallLines(const Lines& lines) { installedLines = lines; }

}  // namespace tarvex
