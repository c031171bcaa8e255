/*
 * Turns a line name beginning with tcp: or unix: into a connected stream socket. Parsing comes
 * first and touches no network: it checks the name's form and fills a ConnectTarget, which the
 * connecting half then uses without checking it again. Connecting fixes one deadline at the start
 * and hands it down through every address and retry, so later attempts get only the time left.
 * Failures travel up as error numbers, become text where the socket is closed, and reach the
 * caller as -1.
 */
#include "line/line_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/signal_wait.h"
#include "platform/signals.h"

namespace tarvex {

namespace {

constexpr const char* kTcp = "tcp:";
constexpr const char* kUnix = "unix:";
// sun_path holds the path and its closing NUL.
constexpr std::size_t kLongestSocketPath = sizeof(sockaddr_un::sun_path) - 1;
// A Unix listener whose queue is full refuses at once instead of making the caller wait: the
// door asks again this often until its time is up.
constexpr int kBusyRetryMs = 50;

// Searching backwards from position 0 can match only at the very start, so a prefix further along
// the text does not count.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool ParsePort(const std::string& text, std::string& error) {
  if (text.empty()) {
    error = "no port after the host (tcp:HOST:PORT)";
    return false;
  }
  // At most five characters keeps strtol far from overflow, and the digit test rejects the sign or
  // leading space it would accept. Failing text becomes port 0 and falls to the range check: "+80"
  // gives 0, "70000" is read as 70000, and both are refused.
  bool digits = text.size() <= 5;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  const long port = digits ? std::strtol(text.c_str(), nullptr, 10) : 0;
  if (port < 1 || port > 65535) {
    error = "port " + text + " is not a number from 1 to 65535";
    return false;
  }
  return true;
}

bool ParseTcp(const std::string& rest, ConnectTarget& target, std::string& error) {
  std::string portText;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "no ] after the IPv6 address";
      return false;
    }
    // For "[::1]:2323" the bracket closes at index 4, so the host is the three characters "::1"
    // and ":2323" is left for the port.
    target.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty() && after[0] != ':') {
      error = "a : and the port go after the ]";
      return false;
    }
    // With nothing after the bracket portText stays empty, and ParsePort reports the missing port.
    if (!after.empty()) portText = after.substr(1);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
      error = "no port after the host (tcp:HOST:PORT)";
      return false;
    }
    target.host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
    // The split was at the last colon, so "::1:23" leaves "::1" as host. Without brackets the
    // final group could be address or port, so it is refused.
    if (target.host.find(':') != std::string::npos) {
      error = "an IPv6 address goes in brackets (tcp:[::1]:PORT)";
      return false;
    }
  }
  if (target.host.empty()) {
    error = "no host before the port";
    return false;
  }
  if (!ParsePort(portText, error)) return false;
  target.port = portText;
  return true;
}

// A connect under way: 0 once it is made, else its error number (ETIMEDOUT when the time ran
// out, EINTR when an end signal came).
int AwaitConnect(int fd, std::int64_t until) {
  while (true) {
    const std::int64_t left = until - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd output{fd, POLLOUT, 0};
    const int ready = PollWithEndSignals(&output, 1, int(left));
    if (ready < 0 && errno == EINTR) {
      if (EndSignalReceived()) return EINTR;
      continue;
    }
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    // A socket turns writable when its connect ends either way; SO_ERROR tells success (0) from
    // the failure.
    int result = 0;
    socklen_t size = sizeof result;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) return errno;
    return result;
  }
}

int ConnectWithin(int fd, const sockaddr* address, socklen_t length, std::int64_t until) {
  while (connect(fd, address, length) != 0) {
    if (errno == EINPROGRESS) return AwaitConnect(fd, until);
    // EAGAIN means a full queue only on a Unix socket; for any other family it ends the attempt.
    if (errno != EAGAIN || address->sa_family != AF_UNIX) return errno;
    const std::int64_t left = until - MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    // Polling no descriptors is a sleep of at most kBusyRetryMs that an end signal can cut short.
    if (PollWithEndSignals(nullptr, 0, int(std::min<std::int64_t>(left, kBusyRetryMs))) < 0 &&
        EndSignalReceived())
      return EINTR;
  }
  return 0;
}

// The socket is made non-blocking only for the connect, which then cannot outlast the door's
// limit; a transfer program gets the line as descriptor 3 and expects it blocking.
int ConnectOne(int family, const sockaddr* address, socklen_t length, std::int64_t until,
               std::string& error) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (const int result = ConnectWithin(fd, address, length, until); result != 0) {
    error = std::strerror(result);
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectUnix(const ConnectTarget& target, std::int64_t until, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length must already be within kLongestSocketPath, as ParseConnectTarget ensures; the
  // zeroed structure supplies the closing NUL.
  std::memcpy(address.sun_path, target.path.data(), target.path.size());
  return ConnectOne(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address, until,
                    error);
}

int ConnectTcp(const ConnectTarget& target, std::int64_t until, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found);
  if (status != 0) {
    error = "cannot find " + target.host + ": " +
            (status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status));
    return -1;
  }
  int fd = -1;
  // Each failed address overwrites error, so the last reason remains. After a success it may still
  // hold an earlier failure, so the descriptor alone tells the outcome.
  for (const addrinfo* address = found; address && fd < 0; address = address->ai_next)
    fd = ConnectOne(address->ai_family, address->ai_addr, address->ai_addrlen, until, error);
  freeaddrinfo(found);
  // Zmodem's short acknowledgements would otherwise wait for the far end's delayed ACK.
  int on = 1;
  if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

bool IsConnectName(const std::string& name) {
  return StartsWith(name, kTcp) || StartsWith(name, kUnix);
}

bool ParseConnectTarget(const std::string& name, ConnectTarget& target, std::string& error) {
  // Clears what an earlier parse left. A failed parse may still leave target partly filled, so it
  // is usable only after true.
  target = ConnectTarget{};
  if (StartsWith(name, kTcp)) return ParseTcp(name.substr(std::strlen(kTcp)), target, error);
  if (!StartsWith(name, kUnix)) {
    error = "not a tcp: or unix: line";
    return false;
  }
  target.unixSocket = true;
  target.path = name.substr(std::strlen(kUnix));
  if (target.path.empty()) {
    error = "no socket path after unix:";
    return false;
  }
  if (target.path.size() > kLongestSocketPath) {
    error = "the socket path is longer than " + std::to_string(kLongestSocketPath) + " bytes";
    return false;
  }
  return true;
}

int ConnectToTarget(const ConnectTarget& target, int timeoutMs, std::string& error) {
  const std::int64_t until = MonotonicMs() + timeoutMs;
  return target.unixSocket ? ConnectUnix(target, until, error) : ConnectTcp(target, until, error);
}

}  // namespace tarvex
