#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/signal_wait.h"

extern char** environ;

namespace tarvex {

namespace {

constexpr int kChildLineFd = 3;
// Descriptors the parent prepares for the child are moved up here, out of the way of 0-3,
// which the child sets up in place.
constexpr int kHighFd = 10;

// The door's environment with TARVEX_LINE_FD set to 3 when the child gets the line, and
// without one the door may have inherited when it does not.
std::vector<std::string> ChildEnvironment(bool withLine) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "TARVEX_LINE_FD=", 15) != 0) environment.push_back(*entry);
  if (withLine) environment.push_back("TARVEX_LINE_FD=" + std::to_string(kChildLineFd));
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ctrl+C or Ctrl+\ typed at the terminal while the child has it reaches the whole foreground
// group, the door included; the door must outlive them, as the shell's system() does.
struct KeyboardSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
};

KeyboardSignals IgnoreKeyboardSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  KeyboardSignals before;
  sigaction(SIGINT, &ignore, &before.interrupt);
  sigaction(SIGQUIT, &ignore, &before.quit);
  return before;
}

void RestoreKeyboardSignals(const KeyboardSignals& before) {
  sigaction(SIGINT, &before.interrupt, nullptr);
  sigaction(SIGQUIT, &before.quit, nullptr);
}

// In the child, between fork and exec: only async-signal-safe calls. Reports a failure's
// errno through the pipe and ends.
[[noreturn]] void StartChild(const char* program, char** argv, char** envp, int lineFd, int nullFd,
                             int reportFd, const KeyboardSignals& keyboard) {
  RestoreSignalsForChild();
  RestoreKeyboardSignals(keyboard);
  bool ok = true;
  // The line first: it may sit on 0 or 1 (a stdio line), which the terminal's /dev/null is
  // about to replace.
  if (lineFd >= 0) {
    if (lineFd == kChildLineFd) ok = fcntl(kChildLineFd, F_SETFD, 0) == 0;
    else ok = dup2(lineFd, kChildLineFd) == kChildLineFd;
  } else {
    close(kChildLineFd);
  }
  if (ok && nullFd >= 0)
    for (int fd = 0; fd <= 2 && ok; ++fd) ok = dup2(nullFd, fd) == fd;
  if (ok) {
    // Nothing else of the door's reaches the child (catalogue files, the error pipe).
    if (close_range(kChildLineFd + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = kChildLineFd + 1; fd < 1024; ++fd)
        if (fd != reportFd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    execve(program, argv, envp);
  }
  int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// high byte how the program ended (1: killed by a signal, as by Ctrl+C on the PC), low byte
// its code; a killed program returned no code, so its low byte is 0.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) & 0xFF;
  return 0x100;
}

int WaitForChild(pid_t child) {
  int status = 0;
  // An end signal meanwhile stays pending (it is blocked outside waits) and ends the session
  // at the next wait; the child finishes its work first.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 0;
  return status;
}

class PosixProcessRunner : public ProcessRunner {
 public:
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    int lineFd) override {
    Terminal* terminal = ThePlatform().terminal;
    if (terminal) terminal->Suspend();
    ProgramResult result = Start(program, arguments, lineFd, terminal && terminal->HasDisplay());
    if (terminal) terminal->Resume();
    return result;
  }

 private:
  static ProgramResult Start(const std::string& program, const std::vector<std::string>& arguments,
                             int lineFd, bool display) {
    if (program.empty()) return ProgramResult{2, 0};
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<std::string> environmentTexts = ChildEnvironment(lineFd >= 0);
    std::vector<char*> envp = Pointers(environmentTexts);

    // Headless, the door's standard descriptors are the BBS's (or the caller's line itself):
    // the child gets /dev/null there, never the caller's bytes.
    int nullFd = -1;
    if (!display) {
      int opened = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (opened < 0) return ProgramResult{errno, 0};
      nullFd = fcntl(opened, F_DUPFD_CLOEXEC, kHighFd);
      close(opened);
      if (nullFd < 0) return ProgramResult{errno, 0};
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
      int error = errno;
      if (nullFd >= 0) close(nullFd);
      return ProgramResult{error, 0};
    }
    int reportFd = fcntl(report[1], F_DUPFD_CLOEXEC, kHighFd);
    close(report[1]);

    KeyboardSignals keyboard = IgnoreKeyboardSignals();
    pid_t child = fork();
    if (child == 0)
      StartChild(program.c_str(), argv.data(), envp.data(), lineFd, nullFd, reportFd, keyboard);
    int forkError = errno;
    if (nullFd >= 0) close(nullFd);
    if (reportFd >= 0) close(reportFd);

    ProgramResult result;
    if (child < 0) {
      result.startError = forkError;
    } else {
      int startError = 0;
      ssize_t got;
      while ((got = read(report[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
      }
      int status = WaitForChild(child);
      if (got == ssize_t(sizeof startError)) result.startError = startError;
      else result.exitCode = ExitCodeOf(status);
    }
    close(report[0]);
    RestoreKeyboardSignals(keyboard);
    return result;
  }
};

}  // namespace

ProcessRunner& RealProcessRunner() {
  static PosixProcessRunner runner;
  return runner;
}

}  // namespace tarvex
