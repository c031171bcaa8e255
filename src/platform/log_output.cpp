#include "platform/log_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tarvex {

namespace {

// A log that is not a file to append to (a FIFO whose reader stopped, a socket) could hold the
// door in open or write for good: it is opened without blocking and taken only when it is a
// regular file or a character device (/dev/null, a console). A regular file's append gets its
// blocking back, so a line is written whole or fails; a device keeps O_NONBLOCK, so a stopped
// terminal costs the line and not the session.
int OpenLog(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
              0644);
  struct stat info;
  if (fd < 0) {
    // A FIFO without a reader and a socket refuse a non-blocking open for writing.
    const int error = errno;
    const bool pipeOrSocket = error == ENXIO && ::stat(path.c_str(), &info) == 0 &&
                              (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    return pipeOrSocket ? kNotALogFile : error;
  }
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISREG(info.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  } else if (!S_ISCHR(info.st_mode)) {
    error = kNotALogFile;
  }
  if (error != 0) {
    ::close(fd);
    fd = -1;
  }
  return error;
}

}  // namespace

int AppendLogLine(const std::string& path, const std::string& line) {
  int fd = -1;
  if (int error = OpenLog(path, fd)) return error;
  // One write: a retry after a partial write could put another node's line in the middle.
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  int error = n < 0 ? errno : (std::size_t(n) < line.size() ? EIO : 0);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

void SystemLogLine(const std::string& ident, const std::string& line) {
  // openlog keeps the pointer, so the name must outlive the call.
  static std::string name;
  if (name != ident) {
    name = ident;
    ::openlog(name.c_str(), LOG_PID, LOG_USER);
  }
  ::syslog(LOG_INFO, "%s", line.c_str());
}

std::string LogTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

int ProcessId() { return int(::getpid()); }

}  // namespace tarvex
