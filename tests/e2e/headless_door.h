#pragma once
// The door as a BBS starts it, headless with contrib/ on its PATH, and the socket lines such a
// BBS hands it: a loopback TCP connection whose one end the door inherits, the listeners of a
// BBS the door connects to, and the writes on the BBS's or caller's end. Header only, like
// pty_door.h; it needs TARVEX_SOURCE_DIR, which the package test (of the installed door) lacks.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_door.h"

namespace tarvex::e2e {

// The PATH of a door that runs the programs of contrib/ (GSZ.EXE, PKUNZIP.EXE, ARJ.EXE): contrib/
// first, then this PATH.
inline std::string ContribPath() {
  const char* path = std::getenv("PATH");
  return std::string(TARVEX_SOURCE_DIR) + "/contrib:" + (path ? path : "/usr/bin:/bin");
}

// The door, headless as a BBS starts it, in a session of its own in the directory: standard
// input /dev/null, output and errors to door.log, unless stdioLine (when not -1) is its standard
// input and output; lineFd (when not -1) is inherited as descriptor lineFdAs. Its environment is
// DoorEnvironment(added) with ContribPath() as PATH. The pid, or -1 when fork failed.
inline pid_t StartHeadlessDoor(const std::string& directory, const std::vector<std::string>& added,
                               int stdioLine = -1, int lineFd = -1, int lineFdAs = -1) {
  std::vector<std::string> environment;
  for (const std::string& entry : DoorEnvironment(added))
    if (entry.rfind("PATH=", 0) != 0) environment.push_back(entry);
  environment.push_back("PATH=" + ContribPath());
  const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
  const std::string config = directory + "/TARVEX.CFG";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (chdir(directory.c_str()) != 0) _exit(120);
  const int log = open((directory + "/door.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_RDWR);
  dup2(stdioLine >= 0 ? stdioLine : null, 0);
  dup2(stdioLine >= 0 ? stdioLine : log, 1);
  dup2(log, 2);
  if (lineFd >= 0) {
    dup2(lineFd, lineFdAs);
    fcntl(lineFdAs, F_SETFD, 0);  // dup2 onto itself keeps close-on-exec
  }
  for (int fd = 3; fd < 64; ++fd)
    if (lineFd < 0 || fd != lineFdAs) close(fd);
  std::vector<char*> envp = Pointers(environment);
  execle(program.c_str(), "TARVEX10", config.c_str(), static_cast<char*>(nullptr), envp.data());
  _exit(127);
}

// TARVEX10 with the sysop (level 1000, plain text) on the pty, a files folder, and contrib/ on
// the door's PATH, so that PKUNZIP.EXE and ARJ.EXE run the real unzip and arj: the set-up of
// the tests that add files from real archives.
class SysopAddsFilesTest : public PtyDoorTest {
 protected:
  void SetUp() override {
    PtyDoorTest::SetUp();
    if (HasFatalFailure()) return;
    WriteText(directory + "/DOOR.SYS", DoorSys("COM1:", 38400, false, 1000));
    std::filesystem::create_directories(directory + "/files");
  }

  void Start() { StartDoor(false, ContribPath()); }
};

// A listening socket on an ephemeral port of 127.0.0.1, and that port; with receiveBuffer, the
// connections it accepts take that many bytes in before their sender waits.
inline void ListenLoopback(int& listener, int& port, int receiveBuffer = 0) {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (receiveBuffer > 0)
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  port = ntohs(address.sin_port);
}

// A listening Unix socket at the path.
inline void ListenUnix(int& listener, const std::string& path) {
  listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
}

// A loopback TCP connection: near is the caller's (or the BBS's) end, non-blocking and without
// Nagle's delay; far is the end the door inherits. With buffer, both buffers on the way to the
// door hold that many bytes.
inline void ConnectLoopback(int& near, int& far, int buffer = 0) {
  int listener = -1, port = 0;
  ListenLoopback(listener, port, buffer);
  if (::testing::Test::HasFatalFailure()) {
    if (listener >= 0) close(listener);
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  near = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (buffer > 0) setsockopt(near, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  const bool connected =
      connect(near, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  far = connected ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  ASSERT_TRUE(connected);
  ASSERT_GE(far, 0);
  int on = 1;
  setsockopt(near, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fcntl(near, F_SETFL, fcntl(near, F_GETFL) | O_NONBLOCK);
}

// The connection that comes to the listener within the time, non-blocking; -1 when none came.
inline int AcceptWithin(int listener, int milliseconds) {
  pollfd input{listener, POLLIN, 0};
  if (poll(&input, 1, milliseconds) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

// Writes the bytes to a non-blocking socket or pty, waiting for room, until they are written,
// the far end is gone (on a socket an error, not SIGPIPE) or the time is up.
inline void WriteAll(int fd, const std::string& bytes, int milliseconds) {
  struct stat info {};
  const bool isSocket = fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = isSocket ? send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL)
                               : write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN) return;
    pollfd output{fd, POLLOUT, 0};
    poll(&output, 1, 100);
  }
}

}  // namespace tarvex::e2e
