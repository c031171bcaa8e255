// The door log's appends on the real file system: what the log path names decides whether a
// line is written, and no kind of file can make the append wait.
#include "platform/log_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tarvex {
namespace {

class PlatformLogOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "tarvex-log-XXXXXX").string();
    std::string name = pattern;
    // mkdtemp writes the chosen letters over the X's in place, so it needs a writable buffer. A
    // failed assertion here keeps the test body from running.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name;
  }
  void TearDown() override {
    // Descriptors stay open through the whole test body, because closing one early would change
    // what the append meets at that path.
    for (int fd : open) close(fd);
    std::filesystem::remove_all(dir);
  }

  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir;
  std::vector<int> open;  // descriptors the cases hold until the end
};

TEST_F(PlatformLogOutput, OnlyARegularFileOrACharacterDeviceTakesTheLine) {
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the path, made
    // 0 when the line was taken, otherwise kNotALogFile or the errno value for the path.
    int want;
  };
  const Case cases[] = {
      {"a new file", [&] { return dir + "/TARVEX.LOG"; }, 0},
      {"/dev/null", [] { return std::string("/dev/null"); }, 0},
      {"a FIFO nobody reads",
       [&] {
         const std::string path = dir + "/lonely.fifo";
         mkfifo(path.c_str(), 0600);
         return path;
       },
       kNotALogFile},
      {"a FIFO whose reader stopped with the pipe full",
       [&] {
         const std::string path = dir + "/full.fifo";
         mkfifo(path.c_str(), 0600);
         const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
         // A non-blocking open for writing fails with ENXIO while a FIFO has no reader, so the
         // reader has to be opened first.
         const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
         open.insert(open.end(), {reader, writer});
         const std::string block(4096, 'x');
         // Nobody reads, so the pipe fills up and the write then fails with EAGAIN instead of
         // waiting, which ends the loop.
         while (write(writer, block.data(), block.size()) > 0) {
         }
         return path;
       },
       kNotALogFile},
      {"a socket",
       [&] {
         const std::string path = dir + "/log.socket";
         const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         // Binding is what creates the socket's entry in the folder, so the append finds a file of
         // that kind at the path.
         bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
         listen(listener, 1);
         open.push_back(listener);
         return path;
       },
       kNotALogFile},
      {"a directory", [&] { return dir; }, EISDIR},
      {"a missing folder", [&] { return dir + "/missing/TARVEX.LOG"; }, ENOENT},
  };
  for (const Case& c : cases) {
    // Building the table only stores the functions; each path is made here, just before the append
    // that tries it.
    const std::string path = c.make();
    EXPECT_EQ(AppendLogLine(path, "one\n"), c.want) << c.what;
  }
}

TEST_F(PlatformLogOutput, LinesAppendToARegularFileAfterWhatItHeld) {
  const std::string path = dir + "/TARVEX.LOG";
  // The temporary stream is destroyed at the end of this statement, so its text is flushed and the
  // file closed before the first append.
  std::ofstream(path) << "earlier\n";
  ASSERT_EQ(AppendLogLine(path, "one\n"), 0);
  ASSERT_EQ(AppendLogLine(path, "two\n"), 0);
  EXPECT_EQ(ReadFile(path), "earlier\none\ntwo\n");
}

}  // namespace
}  // namespace tarvex
