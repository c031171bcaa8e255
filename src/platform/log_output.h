#pragma once
// Where the door's log lines go: a file appended to by several nodes at once, or syslog.
#include <string>

namespace tarvex {

// AppendLogLine's answer for a path that is neither a regular file nor a character device
// (a FIFO, a socket): no errno says that.
inline constexpr int kNotALogFile = -1;

// Appends the line (which ends in "\n") to the file with one write on a descriptor opened
// with O_APPEND, creating the file when it is missing: lines of several processes appending
// to one file never interleave. Never blocks on what the path names. 0, kNotALogFile, or the
// errno of the failure (EIO for a short write).
int AppendLogLine(const std::string& path, const std::string& line);
// Hands the line to syslog (facility user, level info) under the given name with the pid.
void SystemLogLine(const std::string& ident, const std::string& line);
// The wall-clock date and time, "YYYY-MM-DD HH:MM:SS", local time.
std::string LogTimestamp();
int ProcessId();

}  // namespace tarvex
