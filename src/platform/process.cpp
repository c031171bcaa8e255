#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/local_terminal.h"
#include "platform/signal_wait.h"
#include "platform/signals.h"
#include "platform/wait.h"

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

// How long a child told to end (SIGTERM) gets before it is killed.
constexpr int kGraceMs = 2000;
// How often the watch looks at the carrier and the end signal while the child runs.
constexpr int kWatchMs = 1000;
// Without a pidfd (a kernel before 5.3) the watch cannot sleep until the child ends; it looks
// this often instead.
constexpr int kNoPidFdWatchMs = 50;
constexpr int kEndedAbnormally = 0x100;

// The terminal whose foreground the child gets: the door's controlling terminal (the sysop's,
// or the caller's line when the BBS started the door on it), when the door has its foreground.
// A child in a group of its own that is not in the foreground would be stopped (SIGTTIN,
// SIGTTOU) by its first read or terminal setting there. -1 when none.
int ForegroundTerminal(int lineFd, bool display) {
  for (int fd : {display ? 0 : -1, lineFd})
    if (fd >= 0 && isatty(fd) && tcgetpgrp(fd) == getpgrp()) return fd;
  return -1;
}

// tcsetpgrp from a background group raises SIGTTOU unless it is blocked.
void SetForeground(int fd, pid_t group) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// In the child, right after the fork: the child is killed when the door dies, however it dies (a
// BBS's SIGKILL to the door or to its group misses the child's own group). Every normal end of the
// door has already stopped the child (SIGTERM, SIGKILL after a grace); this is for a door that
// could not, and then nobody is left to follow a SIGTERM up, so it is SIGKILL: a child that ignored
// SIGTERM would go on on the caller's line. The setting holds through the exec; the kernel clears
// it for a set-user-ID or set-group-ID program or one with file capabilities (none of the door's
// own), and a grandchild never gets it: a child that starts programs of its own keeps them in reach
// itself, as GSZ.EXE does. It is tied to the thread that forked, not the process: the door starts
// its children from its one thread, which ends only with the door. A door that died before the
// setting took hold is no longer the child's parent; the child then ends at once instead of running
// free.
bool DiesWithTheDoor(pid_t door) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  if (getppid() != door) _exit(127);
  return true;
}

// In the child: reports the errno of the failed start through the pipe and ends.
[[noreturn]] void EndFailedStart(int reportFd) {
  int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// In the child, between fork and exec: only async-signal-safe calls. Reports a failure's
// errno through the pipe and ends.
[[noreturn]] void StartChild(const char* program, char** argv, char** envp, int lineFd, int nullFd,
                             int reportFd, int foregroundFd, pid_t door) {
  if (!DiesWithTheDoor(door)) EndFailedStart(reportFd);
  // The group and the foreground are set on both sides of the fork, so that neither the exec
  // nor the parent's watch depends on which side runs first.
  setpgid(0, 0);
  if (foregroundFd >= 0) SetForeground(foregroundFd, getpid());
  RestoreSignalsForChild();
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
  EndFailedStart(reportFd);
}

// high byte how the program ended (1: killed by a signal, as by Ctrl+C on the PC), low byte
// its code; a killed program returned no code, so its low byte is 0.
int ExitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status & 0xFF;
  return kEndedAbnormally;
}

// A started child, watched until it has ended and been reaped.
struct RunningChild {
  pid_t pid = -1;
  int pidFd = -1;
  bool ended = false;
  int exitCode = kEndedAbnormally;
};

// Reaps the child when it has ended. A child whose end cannot be learned (the kernel reaped it
// itself, an error) counts as ended abnormally: a failed run, never a success.
void ReapIfEnded(RunningChild& child) {
  siginfo_t info{};
  if (waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG) != 0) {
    if (errno == EINTR) return;
    child.ended = true;
    return;
  }
  if (info.si_pid == 0) return;  // still running (or stopped)
  child.ended = true;
  child.exitCode = ExitCodeOf(info);
}

// Sleeps until the child may have ended, for at most the time given; nothing else wakes it.
void SleepUntilEnded(const RunningChild& child, int milliseconds) {
  if (child.pidFd < 0) milliseconds = std::min(milliseconds, kNoPidFdWatchMs);
  pollfd end{child.pidFd, POLLIN, 0};
  poll(child.pidFd >= 0 ? &end : nullptr, child.pidFd >= 0 ? 1 : 0, milliseconds);
}

// The session is ending (an end signal, the carrier gone): the child's whole group is told to
// end, a stopped one woken so that it can; after the grace it is killed.
void StopChild(RunningChild& child) {
  kill(-child.pid, SIGTERM);
  kill(-child.pid, SIGCONT);
  const std::int64_t until = MonotonicMs() + kGraceMs;
  for (ReapIfEnded(child); !child.ended; ReapIfEnded(child)) {
    const std::int64_t left = until - MonotonicMs();
    if (left <= 0) break;
    SleepUntilEnded(child, int(left));
  }
  kill(-child.pid, SIGKILL);
  while (!child.ended) {
    SleepUntilEnded(child, kWatchMs);
    ReapIfEnded(child);
  }
  child.exitCode = kEndedAbnormally;
}

// The door's one wait, with the child in it: its end, the line's hang-up and the end signals.
// The line's input is the child's meanwhile and does not wake the wait, unless the door
// relays it to the child.
void WatchChild(RunningChild& child, CallerLine* line, LineRelay* relay) {
  for (ReapIfEnded(child); !child.ended; ReapIfEnded(child)) {
    if (EndSignalReceived() || (line && !line->Carrier())) {
      StopChild(child);
      return;
    }
    if (relay && relay->Pump()) continue;
    WaitSet watched{nullptr, line, false, child.pidFd};
    if (relay) relay->Watch(watched);
    WaitForEvents(watched, child.pidFd >= 0 ? kWatchMs : kNoPidFdWatchMs);
  }
  if (relay) relay->Drain();
}

// In the child of a filter run, between fork and exec: only async-signal-safe calls. /dev/null
// on 0 and 2, the pipe on 1, nothing else of the door's. The child dies with the program that
// reads it: nobody else would ever end it or read its pipe.
[[noreturn]] void StartFilterChild(const char* program, char** argv, char** envp, int nullFd,
                                   int outputFd, int reportFd, pid_t parent) {
  if (!DiesWithTheDoor(parent)) EndFailedStart(reportFd);
  setpgid(0, 0);
  RestoreSignalsForChild();
  if (dup2(nullFd, 0) == 0 && dup2(outputFd, 1) == 1 && dup2(nullFd, 2) == 2) {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != reportFd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    execve(program, argv, envp);
  }
  EndFailedStart(reportFd);
}

// A descriptor moved up out of the way of 0-2, close-on-exec; -1 when that fails.
int MovedHigh(int fd) {
  if (fd < 0) return -1;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighFd);
  close(fd);
  return high;
}

// True once the child has ended; it is left unreaped, so that its group id stays its own until
// the group has been killed.
bool HasEnded(const RunningChild& child) {
  siginfo_t info{};
  return waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

// Reads the pipe until its end, mostBytes, or the deadline.
void ReadFilterOutput(int readFd, std::size_t mostBytes, std::int64_t deadline,
                      ProgramOutput& output) {
  char block[16384];
  while (output.printed.size() < mostBytes) {
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      output.timedOut = true;
      return;
    }
    pollfd readable{readFd, POLLIN, 0};
    if (poll(&readable, 1, int(std::min<std::int64_t>(left, kWatchMs))) <= 0) continue;
    const std::size_t room = std::min(sizeof block, mostBytes - output.printed.size());
    const ssize_t got = read(readFd, block, room);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    output.printed.append(block, std::size_t(got));
  }
  // Whether there is more is not waited for: a program that printed mostBytes was cut.
  output.cut = true;
}

// Waits until the child has ended, the deadline at the latest; then kills what is left of its
// group (all of it when the output was cut or the time is up) and reaps it.
void EndFilterChild(RunningChild& child, std::int64_t deadline, ProgramOutput& output) {
  while (!output.cut && !output.timedOut && !HasEnded(child)) {
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) output.timedOut = true;
    else SleepUntilEnded(child, int(std::min<std::int64_t>(left, kWatchMs)));
  }
  kill(-child.pid, SIGKILL);
  while (!child.ended) {
    SleepUntilEnded(child, kWatchMs);
    ReapIfEnded(child);
  }
  output.result.exitCode = (output.cut || output.timedOut) ? kEndedAbnormally : child.exitCode;
}

ProgramOutput RunFilter(const std::string& program, const std::vector<std::string>& arguments,
                        std::size_t mostBytes, int timeLimitMs) {
  ProgramOutput output;
  if (program.empty()) {
    output.result.startError = 2;
    return output;
  }
  const std::int64_t deadline = MonotonicMs() + timeLimitMs;
  std::vector<std::string> argumentTexts{program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<std::string> environmentTexts = ChildEnvironment(false);
  std::vector<char*> envp = Pointers(environmentTexts);

  int printed[2] = {-1, -1}, report[2] = {-1, -1};
  const int nullFd = MovedHigh(open("/dev/null", O_RDWR | O_CLOEXEC));
  int error = nullFd < 0 ? errno : 0;
  if (!error && pipe2(printed, O_CLOEXEC | O_NONBLOCK) != 0) error = errno;
  if (!error && pipe2(report, O_CLOEXEC) != 0) error = errno;
  // The child's end of the output pipe blocks, as an ordinary standard output does.
  const int outputFd = MovedHigh(printed[1]);
  const int reportFd = MovedHigh(report[1]);
  if (!error && (outputFd < 0 || reportFd < 0 || fcntl(outputFd, F_SETFL, 0) != 0)) error = errno;
  RunningChild child;
  if (!error) {
    const pid_t parent = getpid();
    child.pid = fork();
    if (child.pid == 0)
      StartFilterChild(program.c_str(), argv.data(), envp.data(), nullFd, outputFd, reportFd,
                       parent);
    if (child.pid < 0) error = errno;
  }
  for (int fd : {nullFd, outputFd, reportFd})
    if (fd >= 0) close(fd);
  if (!error) {
    setpgid(child.pid, child.pid);
    child.pidFd = int(syscall(SYS_pidfd_open, child.pid, 0));
    int startError = 0;
    ssize_t got;
    while ((got = read(report[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof startError)) error = startError;
    else ReadFilterOutput(printed[0], mostBytes, deadline, output);
    EndFilterChild(child, deadline, output);
    if (child.pidFd >= 0) close(child.pidFd);
  }
  for (int fd : {printed[0], report[0]})
    if (fd >= 0) close(fd);
  if (error) {
    output = ProgramOutput{};
    output.result.startError = error;
  }
  return output;
}

class PosixProcessRunner : public ProcessRunner {
 public:
  ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                    CallerLine* line) override {
    LocalTerminal* terminal = TheLocalTerminal();
    if (terminal) terminal->Suspend();
    ProgramResult result = Start(program, arguments, line, terminal && terminal->HasDisplay());
    if (terminal) terminal->Resume();
    return result;
  }

  ProgramOutput RunForOutput(const std::string& program, const std::vector<std::string>& arguments,
                             std::size_t mostBytes, int timeLimitMs) override {
    return RunFilter(program, arguments, mostBytes, timeLimitMs);
  }

 private:
  static ProgramResult Start(const std::string& program, const std::vector<std::string>& arguments,
                             CallerLine* line, bool display) {
    if (program.empty()) return ProgramResult{2, 0};
    std::unique_ptr<LineRelay> relay;
    // The child never gets the line itself: a transfer program flushes its terminal when it
    // ends (sz right after its closing "OO"), and on a pty that throws away what the caller has
    // not read yet. Given a socket pair that the door relays, its flush discards nothing, and
    // a line the door translates (telnet) is relayed through the line's filters.
    if (line) {
      relay = line->RelayForChild();
      if (!relay) return ProgramResult{errno, 0};
    }
    return StartAndWatch(program, arguments, line, relay.get(), display);
  }

  static ProgramResult StartAndWatch(const std::string& program,
                                     const std::vector<std::string>& arguments, CallerLine* line,
                                     LineRelay* relay, bool display) {
    const int lineFd = relay ? relay->ChildFd() : line ? line->Fd() : -1;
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

    const int foregroundFd = ForegroundTerminal(lineFd, display);
    // Ctrl+C at the sysop's terminal is the child's now; a kill from the BBS still ends all.
    const bool sysopsForeground = display && foregroundFd == 0;
    RunningChild child;
    const pid_t door = getpid();
    child.pid = fork();
    if (child.pid == 0)
      StartChild(program.c_str(), argv.data(), envp.data(), lineFd, nullFd, reportFd,
                 foregroundFd, door);
    int forkError = errno;
    if (nullFd >= 0) close(nullFd);
    if (reportFd >= 0) close(reportFd);
    // The child's end of the relay is the child's alone, so that its end reads as the end.
    if (relay) relay->CloseChildEnd();

    ProgramResult result;
    if (child.pid < 0) {
      result.startError = forkError;
    } else {
      setpgid(child.pid, child.pid);
      if (foregroundFd >= 0) SetForeground(foregroundFd, child.pid);
      if (sysopsForeground) IgnoreKeyboardSignals(true);
      child.pidFd = int(syscall(SYS_pidfd_open, child.pid, 0));
      int startError = 0;
      ssize_t got;
      while ((got = read(report[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
      }
      WatchChild(child, line, relay);
      if (got == ssize_t(sizeof startError)) result.startError = startError;
      else result.exitCode = child.exitCode;
      if (child.pidFd >= 0) close(child.pidFd);
      if (foregroundFd >= 0) SetForeground(foregroundFd, getpgrp());
      IgnoreKeyboardSignals(false);
    }
    close(report[0]);
    return result;
  }
};

}  // namespace

ProcessRunner& RealProcessRunner() {
  static PosixProcessRunner runner;
  return runner;
}

}  // namespace tarvex
