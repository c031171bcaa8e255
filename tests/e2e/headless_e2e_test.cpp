// The built door without a terminal (standard input and output are pipes, as when a BBS or a
// script starts it): start-up errors go to standard error, byte for byte, and the code is 0.
// Standard error is read by people and logs on a Unicode system, so the message's code-page-437
// square arrives as its glyph, as the local screen draws it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(got));
  return text;
}

// Runs TARVEX10 with the arguments in a fresh temporary directory, input from /dev/null.
Outcome RunDoor(const std::vector<std::string>& arguments) {
  char folder[] = "/tmp/tarvex-headless-XXXXXX";
  EXPECT_NE(mkdtemp(folder), nullptr);
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder) != 0) _exit(126);
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::freopen("/dev/null", "r", stdin);
    close(out[0]);
    close(err[0]);
    std::string program = TARVEX_BINARY_DIR "/TARVEX10";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  outcome.out = ReadAll(out[0]);
  outcome.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string remove = std::string("rm -rf ") + folder;
  EXPECT_EQ(std::system(remove.c_str()), 0);
  return outcome;
}

TEST(HeadlessDoor, StartUpErrorsGoToStandardErrorWithTwoBeepsAndCodeZero) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{}, "\u25a0 ERROR: Config file name not specified on command line!"},
      {{"NOSUCH.CFG"}, "\u25a0 ERROR: Unable to open file 'NOSUCH.CFG'!"},
  };
  for (const Case& c : cases) {
    Outcome outcome = RunDoor(c.arguments);
    EXPECT_EQ(outcome.code, 0) << c.message;
    EXPECT_EQ(outcome.err, "\a\a" + c.message + "\n");
    EXPECT_EQ(outcome.out, "") << c.message;
  }
}

}  // namespace
