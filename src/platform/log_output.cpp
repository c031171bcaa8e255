#include "platform/log_output.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tarvex {

int AppendLogLine(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return errno;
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
