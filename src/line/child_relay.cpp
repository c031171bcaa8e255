#include "line/child_relay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/signals.h"

namespace tarvex {

namespace {

constexpr std::size_t kBlock = 16 * 1024;
// The child's bytes are taken a small block at a time, and only once the line has taken the last
// one, and the socket pair holds little: what the child has written but the caller not yet got
// stays about what a serial port's own buffer held when the child wrote to it directly. A
// receiver's cancel or a Zmodem resend request then stops the old bytes soon, also at 2400
// bit/s; a fast line loses nothing by it.
constexpr std::size_t kChildBlock = 4 * 1024;
constexpr int kPairBuffer = 4 * 1024;
// Out of the way of 0-3, which the child sets up in place.
constexpr int kHighFd = 10;
// After the child: its end normally reads to its end at once; one that stays open (a program
// left in the background holds it) is given up once it has been quiet this long.
constexpr int kQuietMs = 500;
constexpr int kDrainMs = 5000;

int MoveHigh(int fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
  close(fd);
  return high;
}

bool FromChild(ChildRelay& relay, std::uint8_t* buffer) {
  if (!relay.childOpen || !relay.toCaller.empty()) return false;
  ssize_t got = recv(relay.doorFd, buffer, kChildBlock, MSG_DONTWAIT);
  if (got > 0) {
    relay.toCaller.append(reinterpret_cast<const char*>(buffer), std::size_t(got));
    return true;
  }
  if (got == 0 || (errno != EAGAIN && errno != EINTR)) relay.childOpen = false;
  return false;
}

bool ToCaller(ChildRelay& relay, Line& line) {
  if (relay.toCaller.empty()) return false;
  std::size_t sent = line.SendForChild(
      reinterpret_cast<const std::uint8_t*>(relay.toCaller.data()), relay.toCaller.size(), 0);
  relay.toCaller.erase(0, sent);
  return sent > 0;
}

bool FromCaller(ChildRelay& relay, Line& line, std::uint8_t* buffer) {
  if (relay.toChild.size() >= kBlock) return false;
  std::size_t got = line.ReceiveForChild(buffer, kBlock - relay.toChild.size());
  relay.toChild.append(reinterpret_cast<const char*>(buffer), got);
  return got > 0;
}

bool ToChild(ChildRelay& relay) {
  if (relay.toChild.empty()) return false;
  ssize_t sent = send(relay.doorFd, relay.toChild.data(), relay.toChild.size(),
                      MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent > 0) {
    relay.toChild.erase(0, std::size_t(sent));
    return true;
  }
  // The child has closed its end: nobody will read these any more.
  if (errno != EAGAIN && errno != EINTR) relay.toChild.clear();
  return false;
}

}  // namespace

bool OpenChildRelay(ChildRelay& relay) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  relay.doorFd = MoveHigh(pair[0]);
  relay.childFd = MoveHigh(pair[1]);
  if (relay.doorFd >= 0 && relay.childFd >= 0) {
    // The kernel makes sizes this small its smallest; a refusal only leaves them larger.
    for (int fd : {relay.doorFd, relay.childFd}) {
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kPairBuffer, sizeof kPairBuffer);
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kPairBuffer, sizeof kPairBuffer);
    }
    return true;
  }
  int error = errno;
  CloseChildRelay(relay);
  errno = error;
  return false;
}

void CloseChildRelay(ChildRelay& relay) {
  for (int* fd : {&relay.doorFd, &relay.childFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool PumpChildRelay(ChildRelay& relay, Line& line, bool callerToChild) {
  std::array<std::uint8_t, kBlock> buffer;
  bool moved = FromChild(relay, buffer.data());
  moved = ToCaller(relay, line) || moved;
  if (callerToChild) {
    moved = FromCaller(relay, line, buffer.data()) || moved;
    moved = ToChild(relay) || moved;
  }
  return moved;
}

void WatchChildRelay(const ChildRelay& relay, bool callerToChild, WaitSet& watched) {
  watched.lineInput = callerToChild && relay.toChild.size() < kBlock;
  watched.lineOutput = !relay.toCaller.empty();
  watched.relay = relay.doorFd;
  watched.relayInput = relay.childOpen && relay.toCaller.empty();
  watched.relayOutput = callerToChild && !relay.toChild.empty();
}

void DrainChildRelay(ChildRelay& relay, Line& line) {
  relay.toChild.clear();
  const std::int64_t until = MonotonicMs() + kDrainMs;
  std::int64_t lastMoved = MonotonicMs();
  while (relay.childOpen || !relay.toCaller.empty()) {
    const std::int64_t now = MonotonicMs();
    if (now >= until || !line.Carrier() || EndSignalReceived()) return;
    if (relay.toCaller.empty() && now - lastMoved >= kQuietMs) return;
    if (PumpChildRelay(relay, line, false)) {
      lastMoved = MonotonicMs();
      continue;
    }
    WaitSet watched{nullptr, &line, false};
    WatchChildRelay(relay, false, watched);
    WaitForEvents(watched, int(std::min<std::int64_t>(kQuietMs, until - now)));
  }
}

namespace {

class RelayOnLine : public LineRelay {
 public:
  explicit RelayOnLine(Line& line) : line_(line) {}
  ~RelayOnLine() override { CloseChildRelay(relay_); }
  bool Open() { return OpenChildRelay(relay_); }
  int ChildFd() override { return relay_.childFd; }
  void CloseChildEnd() override {
    close(relay_.childFd);
    relay_.childFd = -1;
  }
  bool Pump() override { return PumpChildRelay(relay_, line_, true); }
  void Watch(WaitSet& watched) override { WatchChildRelay(relay_, true, watched); }
  void Drain() override { DrainChildRelay(relay_, line_); }

 private:
  Line& line_;
  ChildRelay relay_;
};

}  // namespace

std::unique_ptr<LineRelay> Line::RelayForChild() {
  auto relay = std::make_unique<RelayOnLine>(*this);
  if (!relay->Open()) return nullptr;
  return relay;
}

}  // namespace tarvex
