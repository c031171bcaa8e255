#pragma once
// The door log: one line per event of a session, appended whole to TARVEX.LOG in the door
// directory, so that the lines of several nodes sharing the directory never mix. TARVEX_LOG
// chooses another place: "syslog" hands the lines to syslog, any other value names the file.
// A log that cannot be written never stops a session: the sysop is warned once and the
// session goes on without it. Owned state: door_log.cpp.
#include <cstdint>
#include <string>

namespace tarvex {

inline constexpr const char* kDoorLogName = "TARVEX.LOG";

// Why a session ended, as far as the door knows it before the program ends. A run-time error
// and a fault of the program are learnt from the exit itself (LogSessionEnd).
enum class EndReason {
  Quit,
  LostCarrier,
  Inactivity,
  TimeUsed,
  SysopEnded,  // F9
  EndSignal,   // SIGHUP, SIGTERM, SIGINT, SIGQUIT
  StartupError,
};

// The caller, level, minutes, speed, line and configuration, once the kit has them.
void LogSessionStart();
// The line of one transfer of a catalogued file ("download") or of the all-files list
// ("files-list"), for the steps that run a transfer program: Done writes it once the
// program has reported. When the end of the session cuts the transfer off (a hang-up or an end
// signal stops the program and the door unwinds to its end), the destructor writes it on the
// way out, with the end's word as its result (result=lost-carrier), before the end line.
class TransferLogLine {
 public:
  // bytesOf: the file whose size the line gives (the file itself, or where a work file is).
  TransferLogLine(std::string event, std::string file, std::string bytesOf, std::string protocol);
  TransferLogLine(const TransferLogLine&) = delete;
  TransferLogLine& operator=(const TransferLogLine&) = delete;
  ~TransferLogLine();
  void Done(bool succeeded);

 private:
  std::string event_;
  std::string file_;
  std::string bytesOf_;
  std::string protocol_;
  std::int64_t started_;
  int unwinding_;
  bool written_ = false;
};
// A sysop's change to the catalogue: "add", "edit" or "delete" of the record at that number,
// or "pack" with the number of records the packed catalogue holds.
void LogCatalogueChange(const std::string& action, std::int32_t recordNumber,
                        const std::string& path);
// Records why the session is about to end; the first reason noted is the one logged.
void NoteSessionEnd(EndReason reason, const std::string& detail = "");
// The reason noted, Quit when none was.
EndReason NotedSessionEnd();
// The caller's last visit could not be kept in that file: errno, or the exit code of the end
// that stopped the write.
void LogVisitNotKept(const std::string& file, int error);
// The end line, once the program has come to its end with that exit code (fault: the text of
// an internal error, else empty). Writes a warning kept back while the screen was the sysop's.
void LogSessionEnd(int exitCode, const std::string& fault);

// The size of a file for a log line, -1 when it cannot be read; never ends the program.
std::int64_t FileBytesForLog(const std::string& path);
// A text as a log value: in double quotes, " and \ escaped by a backslash, control bytes as
// \xNN, the other code-page-437 bytes as their UTF-8 glyphs.
std::string LogText(const std::string& text);

// For tests: forgets the noted reason, the warning and the session.
void ResetDoorLog();

}  // namespace tarvex
