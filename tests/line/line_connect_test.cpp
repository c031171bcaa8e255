/*
 * Tests how the value of a TARVEX_COMn variable is read and how the connection it describes is
 * made. The target tests call ParseConnectTarget alone. The fixture's Open puts a value into
 * TARVEX_COM1 and goes through the real line opener, with a Listener of the test as the far end.
 * The last test calls ConnectToTarget directly, because it needs time limits of its own.
 */
#include "line/line_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "line/line.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

TEST(LineConnectTarget, ValuesReadAsHostAndPortOrPath) {
  struct Case {
    std::string value;
    bool unixSocket;
    std::string host, port, path;
  };
  // The brackets around an IPv6 address are dropped, but a zone such as %lo stays in the host. The
  // path of 107 bytes is the longest allowed: a Linux socket address has room for 108, and one
  // goes to the closing NUL.
  const Case cases[] = {
      {"tcp:127.0.0.1:2323", false, "127.0.0.1", "2323", ""},
      {"tcp:localhost:1", false, "localhost", "1", ""},
      {"tcp:bbs.example.org:65535", false, "bbs.example.org", "65535", ""},
      {"tcp:[::1]:2323", false, "::1", "2323", ""},
      {"tcp:[fe80::1%lo]:23", false, "fe80::1%lo", "23", ""},
      {"unix:/run/bbs/node1.sock", true, "", "", "/run/bbs/node1.sock"},
      {"unix:node1.sock", true, "", "", "node1.sock"},
      {"unix:" + std::string(107, 'a'), true, "", "", std::string(107, 'a')},
  };
  for (const Case& c : cases) {
    ConnectTarget target;
    std::string error;
    ASSERT_TRUE(ParseConnectTarget(c.value, target, error)) << c.value << ": " << error;
    EXPECT_EQ(target.unixSocket, c.unixSocket) << c.value;
    EXPECT_EQ(target.host, c.host) << c.value;
    EXPECT_EQ(target.port, c.port) << c.value;
    EXPECT_EQ(target.path, c.path) << c.value;
  }
}

TEST(LineConnectTarget, MalformedValuesSayWhatIsWrong) {
  struct Case {
    std::string value;
    std::string error;
  };
  // Ports 0 and 65536 lie just outside the range, while 0002323 is refused for its form although
  // its number would fit. The message quotes the port as typed, so "23 " with its blank gives two
  // blanks before "is". An IPv6 address without brackets is refused because its own colons cannot
  // be told from the one before the port.
  const Case cases[] = {
      {"tcp:localhost", "no port after the host (tcp:HOST:PORT)"},
      {"tcp:localhost:", "no port after the host (tcp:HOST:PORT)"},
      {"tcp:", "no port after the host (tcp:HOST:PORT)"},
      {"tcp::2323", "no host before the port"},
      {"tcp:[]:2323", "no host before the port"},
      {"tcp:[::1]", "no port after the host (tcp:HOST:PORT)"},
      {"tcp:[::1]2323", "a : and the port go after the ]"},
      {"tcp:[::1:2323", "no ] after the IPv6 address"},
      {"tcp:::1:2323", "an IPv6 address goes in brackets (tcp:[::1]:PORT)"},
      {"tcp:localhost:0", "port 0 is not a number from 1 to 65535"},
      {"tcp:localhost:65536", "port 65536 is not a number from 1 to 65535"},
      {"tcp:localhost:0002323", "port 0002323 is not a number from 1 to 65535"},
      {"tcp:localhost:-23", "port -23 is not a number from 1 to 65535"},
      {"tcp:localhost:+23", "port +23 is not a number from 1 to 65535"},
      {"tcp:localhost:telnet", "port telnet is not a number from 1 to 65535"},
      {"tcp:localhost:23 ", "port 23  is not a number from 1 to 65535"},
      {"unix:", "no socket path after unix:"},
      {"unix:" + std::string(108, 'a'), "the socket path is longer than 107 bytes"},
  };
  for (const Case& c : cases) {
    ConnectTarget target;
    std::string error;
    EXPECT_FALSE(ParseConnectTarget(c.value, target, error)) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
  }
}

// A listening socket of the test's own, on loopback or in a temporary folder.
struct Listener {
  int fd = -1;
  std::string value;  // the TARVEX_COMn value that reaches it

  ~Listener() {
    // A test that closes fd itself must set it to -1; otherwise this would close the number a
    // second time, when it may already belong to another descriptor.
    if (fd >= 0) close(fd);
  }

  // The form is the host as it is to stand in value; it plays no part in the bind, so it has to
  // name the loopback address of the same family.
  bool ListenTcp(int family, const std::string& form, int backlog = 4) {
    fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Zeroed, so the port stays 0 and the kernel picks a free one. The storage type has room for
    // either family's address.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto* ip6 = reinterpret_cast<sockaddr_in6*>(&address);
      ip6->sin6_family = AF_INET6;
      ip6->sin6_addr = in6addr_loopback;
      length = sizeof *ip6;
    } else {
      auto* ip4 = reinterpret_cast<sockaddr_in*>(&address);
      ip4->sin_family = AF_INET;
      ip4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *ip4;
    }
    // getsockname writes the address back with the port the kernel chose, which value needs; it
    // therefore comes after bind.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    const int port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    value = "tcp:" + form + ":" + std::to_string(port);
    return true;
  }

  bool ListenUnix(const std::string& path, int backlog = 4) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most 107 bytes into the zeroed array, so the path always ends in a NUL. A test's
    // path must fit in that.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    value = "unix:" + path;
    // bind fails if the path already exists, so a name can be used again only after its file is
    // removed.
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           listen(fd, backlog) == 0;
  }

  int Accept(int waitMs) {
    // Waits with a limit, so a connection that never comes gives -1 and not a hanging test. The
    // caller owns the accepted descriptor.
    pollfd input{fd, POLLIN, 0};
    if (poll(&input, 1, waitMs) <= 0) return -1;
    return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

std::string ReadSome(int fd, int waitMs) {
  pollfd input{fd, POLLIN, 0};
  // A timeout, an end of the stream and an error all give an empty text.
  if (poll(&input, 1, waitMs) <= 0) return "";
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  return got > 0 ? std::string(buffer, std::size_t(got)) : "";
}

class LineConnect : public ::testing::Test {
 protected:
  std::string folder;

  void SetUp() override {
    folder = fs::temp_directory_path() / "tarvex-connect-XXXXXX";
    // mkdtemp fills in the X's inside folder itself; the assertion stops the test before it could
    // work in a folder that was not made.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
  }
  void TearDown() override {
    unsetenv("TARVEX_COM1");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::unique_ptr<Line> Open(const std::string& value, std::string& error) {
    // Stays set until the next Open or TearDown; the 1 passed to the opener below is the port this
    // variable belongs to.
    setenv("TARVEX_COM1", value.c_str(), 1);
    return RealLineOpener().Open(1, error);
  }
};

TEST_F(LineConnect, ConnectsToEachKindOfListenerAsABlockingSocketLineThatHangsUpWithThePeer) {
  struct Case {
    const char* name;
    int family;  // AF_UNIX: a socket in the temporary folder
    const char* form;
  };
  const Case cases[] = {
      {"IPv4", AF_INET, "127.0.0.1"},
      {"name", AF_INET, "localhost"},
      {"IPv6", AF_INET6, "[::1]"},
      {"Unix", AF_UNIX, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener listener;
    const bool listening = c.family == AF_UNIX ? listener.ListenUnix(folder + "/door.sock")
                                               : listener.ListenTcp(c.family, c.form);
    // Only IPv6 may be missing on a machine; for the other kinds a failed listener fails the test.
    if (!listening && c.family == AF_INET6) continue;  // a machine without IPv6 loopback
    ASSERT_TRUE(listening);
    std::string error;
    std::unique_ptr<Line> line = Open(listener.value, error);
    ASSERT_NE(line, nullptr) << error;
    const int peer = listener.Accept(5000);
    ASSERT_GE(peer, 0);
    // A transfer program gets the descriptor as it is: blocking, and kept from every other child.
    EXPECT_FALSE(fcntl(line->Fd(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(line->Fd(), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(LineIsDoorsTerminal());

    // 0xff is the Telnet command byte, which a Telnet layer would double. It must arrive once, as
    // this line carries raw bytes.
    const std::uint8_t hello[] = {'h', 'i', 0xff};
    EXPECT_EQ(line->Send(hello, sizeof hello, 1000), sizeof hello);
    EXPECT_EQ(ReadSome(peer, 5000), "hi\xff");
    ASSERT_EQ(write(peer, "ok", 2), 2);
    std::string got;
    // The two bytes may come in separate pieces, so they are gathered over up to 500 tries. The
    // poll without descriptors is a plain sleep of 10 ms, which makes the limit about 5 seconds.
    for (int tries = 0; tries < 500 && got.size() < 2; ++tries) {
      std::uint8_t buffer[8];
      got.append(reinterpret_cast<char*>(buffer), line->Receive(buffer, sizeof buffer));
      if (got.size() < 2) poll(nullptr, 0, 10);
    }
    EXPECT_EQ(got, "ok");

    EXPECT_TRUE(line->Carrier());
    close(peer);
    EXPECT_FALSE(line->Carrier());
    // The door made the connection and closes it: the BBS sees its end.
    const int fd = line->Fd();
    line->Close();
    EXPECT_LT(fcntl(fd, F_GETFD), 0);
    // Closing a Unix listener leaves its file in the folder. In the TCP rounds there is no such
    // file, and remove then just returns false.
    fs::remove(folder + "/door.sock");
  }
}

TEST_F(LineConnect, AConnectionThatCannotBeMadeNamesTheLineAndTheReason) {
  Listener closed;
  ASSERT_TRUE(closed.ListenTcp(AF_INET, "127.0.0.1"));
  close(closed.fd);  // the port is free again: nothing listens there
  closed.fd = -1;
  const std::string missing = "unix:" + folder + "/none.sock";
  // The folder exists but is no socket; Linux answers a connect to it with "Connection refused",
  // not with a missing file.
  const std::string notSocket = "unix:" + folder;
  struct Case {
    std::string value;
    std::string error;
  };
  // Each message is the whole value, a colon and the reason. In "unix::" the first colon is the
  // value's own.
  const Case cases[] = {
      {closed.value, closed.value + ": Connection refused"},
      {missing, missing + ": No such file or directory"},
      {notSocket, notSocket + ": Connection refused"},
      {"tcp:localhost", "tcp:localhost: no port after the host (tcp:HOST:PORT)"},
      {"unix:", "unix:: no socket path after unix:"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Open(c.value, error), nullptr) << c.value;
    EXPECT_EQ(error, c.error);
  }
}

// A listener whose queue is full never answers (a TCP SYN goes unanswered, a Unix connect is
// refused as busy): the door gives up when its time is up instead of waiting on.
TEST_F(LineConnect, AListenerThatNeverAnswersIsGivenUpWhenTheTimeIsUp) {
  for (const bool unixSocket : {false, true}) {
    SCOPED_TRACE(unixSocket ? "Unix" : "TCP");
    Listener listener;
    ASSERT_TRUE(unixSocket ? listener.ListenUnix(folder + "/full.sock", 0)
                           : listener.ListenTcp(AF_INET, "127.0.0.1", 0));
    ConnectTarget target;
    std::string error;
    ASSERT_TRUE(ParseConnectTarget(listener.value, target, error));
    std::vector<int> waiting;  // the connections that fill the queue
    // Even with a backlog of 0 Linux queues a connection or so, so the test connects until one
    // attempt fails, at most four times.
    for (int i = 0; i < 4; ++i) {
      const int fd = ConnectToTarget(target, 200, error);
      if (fd < 0) break;
      waiting.push_back(fd);
    }
    // The steady clock is not moved by changes to the system time, so the measured span is real.
    const auto start = std::chrono::steady_clock::now();
    const int fd = ConnectToTarget(target, 300, error);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(fd, 0);
    EXPECT_EQ(error, "Connection timed out");
    // Far above the 300 ms allowed, to leave room for a busy machine while still catching a
    // connect that waits for the system's own limit.
    EXPECT_LT(took, std::chrono::seconds(5));
    // Closed only after the measured attempt, since these connections are what keeps the queue
    // full.
    for (int waitingFd : waiting) close(waitingFd);
    if (fd >= 0) close(fd);
  }
}

}  // namespace
}  // namespace tarvex
