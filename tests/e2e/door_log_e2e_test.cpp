// The built TARVEX10 with a door log that is no file: a FIFO as TARVEX.LOG that nobody reads,
// and a FIFO named by TARVEX_LOG whose reader has stopped with the pipe full. Either could hold
// the door in its first log line; it must show its title, run and end as usual, with the one
// warning of a log that cannot be written on its standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using e2e::ReadText;

struct FifoLogCase {
  const char* what;
  bool named;          // by TARVEX_LOG, not TARVEX.LOG in the door directory
  bool stoppedReader;  // a reader holds the FIFO open and reads nothing, the pipe full
};

void PrintTo(const FifoLogCase& c, std::ostream* out) { *out << c.what; }

class FifoDoorLog : public e2e::PtyDoorTest, public ::testing::WithParamInterface<FifoLogCase> {
 protected:
  void TearDown() override {
    for (int fd : held) close(fd);
    PtyDoorTest::TearDown();
  }
  std::vector<int> held;
};

TEST_P(FifoDoorLog, TheDoorRunsAndEndsAsUsualWithOneWarning) {
  const FifoLogCase& c = GetParam();
  const std::string fifo = directory + (c.named ? "/node1.fifo" : "/TARVEX.LOG");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  if (c.stoppedReader) {
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    held = {reader, writer};
    const std::string block(4096, 'x');
    while (write(writer, block.data(), block.size()) > 0) {
    }
  }
  std::vector<std::string> environment;
  if (c.named) environment.push_back("TARVEX_LOG=" + fifo);
  StartDoor(false, "", environment);
  ASSERT_TRUE(Expect("Press Any Key"));
  Send("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(10000), 0);
  const std::string errors = ReadText(directory + "/door.log");
  const std::string shown = c.named ? fifo : "TARVEX.LOG";
  const std::string warning = "TARVEX10: cannot write the door log " + shown +
                              " (not a regular file or a character device); the session goes "
                              "on without it";
  EXPECT_NE(errors.find(warning), std::string::npos) << errors;
  EXPECT_EQ(errors.find(warning), errors.rfind(warning)) << "one warning only";
}

INSTANTIATE_TEST_SUITE_P(
    Door, FifoDoorLog,
    ::testing::Values(FifoLogCase{"TarvexLogNobodyReads", false, false},
                      FifoLogCase{"TarvexLogWithAStoppedReader", false, true},
                      FifoLogCase{"NamedNobodyReads", true, false},
                      FifoLogCase{"NamedWithAStoppedReader", true, true}),
    [](const ::testing::TestParamInfo<FifoLogCase>& info) {
      return std::string(info.param.what);
    });

}  // namespace
}  // namespace tarvex
