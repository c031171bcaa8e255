/*
 * Builds the session's log lines as key=value text and sends each through WriteLogLine, which
 * picks the destination anew every time and turns a failed append into a single warning. One
 * shared record, Log, ties the calls together: whether the start line has been written, the first
 * end reason noted, and a warning held back. Code that ends the session notes its reason before
 * the stack unwinds, so that an interrupted TransferLogLine and then LogSessionEnd can both report
 * it. LogSessionEnd comes last, since it also releases the held warning.
 */
#include "doorkit/door_log.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "platform/cp437.h"
#include "platform/log_output.h"
#include "platform/platform.h"
#include "screen/terminal.h"

namespace tarvex {

namespace {

constexpr const char* kProgramName = "TARVEX10";

// Lives for the whole program; only ResetDoorLog clears it all. end means something only while
// endNoted is true.
struct LogState {
  bool sessionStarted = false;
  bool endNoted = false;
  EndReason end = EndReason::Quit;
  std::string endDetail;
  bool warned = false;
  std::string heldWarning;  // for the end, when the screen was the sysop's
};

LogState Log;

// The words of the end line, in the order of EndReason.
constexpr const char* kEndWords[] = {
    "quit", "lost-carrier", "inactivity", "time-used", "sysop-f9", "end-signal", "start-up-error",
};

std::string Destination() {
  std::string chosen = GetEnvironment("TARVEX_LOG");
  return chosen.empty() ? kDoorLogName : chosen;
}

// Once per program: before the screen is set up, and on a headless door, the warning can be
// written at once; while the sysop's terminal shows the door it waits for the end.
void Warn(const std::string& destination, int error) {
  if (Log.warned) return;
  Log.warned = true;
  // kNotALogFile is the log output's own code, so it gets its own wording; other values are read
  // as errno.
  const std::string reason = error == kNotALogFile
                                 ? std::string("not a regular file or a character device")
                                 : std::strerror(error);
  std::string text = std::string(kProgramName) + ": cannot write the door log " + destination +
                     " (" + reason + "); the session goes on without it\n";
  if (Log.sessionStarted && TheTerminal().HasDisplay()) Log.heldWarning = text;
  else TheTerminal().WritePlain(text);
}

// The syslog branch passes the bare body, without timestamp or process number, and never leads to
// a warning. For a file, the line is completed with its newline first and appended in one call.
void WriteLogLine(const std::string& body) {
  const std::string destination = Destination();
  if (destination == "syslog") {
    SystemLogLine(kProgramName, body);
    return;
  }
  std::string line = LogTimestamp() + " " + kProgramName + "[" + std::to_string(ProcessId()) +
                     "] " + body + "\n";
  if (int error = AppendLogLine(destination, line)) Warn(destination, error);
}

// bytes < 0 when the file's size could not be learnt.
void WriteTransferLine(const std::string& event, const std::string& file,
                       const std::string& protocol, std::int64_t bytes, const char* result,
                       std::int32_t seconds) {
  WriteLogLine(event + " file=" + LogText(file) + " protocol=" + protocol +
               " bytes=" + (bytes < 0 ? std::string("unknown") : std::to_string(bytes)) +
               " result=" + result + " seconds=" + std::to_string(seconds));
}

// Five bytes hold the backslash, the x, two digits and the closing NUL: 27 gives \x1b.
std::string Hex(std::uint8_t c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

// The caller's line as the session got it: a DOOR32.SYS handle by its number (and telnet when
// the door speaks it there), else the port of the drop file.
std::string LineForLog() {
  // Speed is tested first, so a session at speed 0 is local even when a handle is set. Handle 5
  // with telnet gives telnet-handle5.
  if (DoorSession.lineSpeed == 0) return "local";
  if (DoorSession.lineHandle >= 0)
    return (DoorSession.telnet ? "telnet-handle" : "handle") +
           std::to_string(DoorSession.lineHandle);
  return "COM" + std::to_string(DoorSession.comPort);
}

}  // namespace

// Because a line feed becomes \x0a, a caller's name or a path cannot break a log line in two. The
// text a"b comes out as "a\"b".
std::string LogText(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c == '"' || c == '\\') out += {'\\', ch};
    else if (c < 0x20 || c == 0x7f) out += Hex(c);
    else if (c < 0x80) out += ch;
    else out += Cp437Glyph(c);
  }
  return out + "\"";
}

std::int64_t FileBytesForLog(const std::string& path) {
  FileHandle file;
  if (TheFiles().Open(path, OpenMode::Read, file) != 0) return -1;
  std::int64_t length = -1;
  // Put back to -1 in case the failed call changed it; the file is closed either way.
  if (TheFiles().Length(file, length) != 0) length = -1;
  TheFiles().Close(file);
  return length;
}

void LogSessionStart() {
  std::string body = "start caller=" + LogText(DoorSession.userName) +
                     " level=" + std::to_string(DoorSession.securityLevel) +
                     " minutes=" + std::to_string(DoorSession.minutesLeft) +
                     " speed=" + std::to_string(DoorSession.lineSpeed) + " line=" + LineForLog();
  if (!CommandLine.empty()) body += " config=" + LogText(CommandLine[0]);
  WriteLogLine(body);
  // Set only after the start line, so a failure to write that line is still warned of at once
  // instead of being held.
  Log.sessionStarted = true;
}

TransferLogLine::TransferLogLine(std::string event, std::string file, std::string bytesOf,
                                 std::string protocol)
    : event_(std::move(event)),
      file_(std::move(file)),
      bytesOf_(std::move(bytesOf)),
      protocol_(std::move(protocol)),
      started_(ElapsedSeconds()),
      unwinding_(std::uncaught_exceptions()) {}

TransferLogLine::~TransferLogLine() {
  // More exceptions in flight than at construction means this object is being destroyed by
  // unwinding. Leaving the scope normally without Done writes nothing.
  if (written_ || std::uncaught_exceptions() <= unwinding_) return;
  // The program is on its way out: the session's noted end is what stopped the transfer.
  WriteTransferLine(event_, file_, protocol_, FileBytesForLog(bytesOf_),
                    Log.endNoted ? kEndWords[int(Log.end)] : "failed",
                    std::int32_t(ElapsedSeconds() - started_));
}

void TransferLogLine::Done(bool succeeded) {
  // Marked before writing, so an exception out of the write cannot make the destructor log the
  // transfer a second time.
  written_ = true;
  WriteTransferLine(event_, file_, protocol_, FileBytesForLog(bytesOf_),
                    succeeded ? "ok" : "failed", std::int32_t(ElapsedSeconds() - started_));
}

void LogCatalogueChange(const std::string& action, std::int32_t recordNumber,
                        const std::string& path) {
  WriteLogLine("catalogue " + action + (action == "pack" ? " records=" : " record=") +
               std::to_string(recordNumber) +
               " file=" + LogText(path));
}

void NoteSessionEnd(EndReason reason, const std::string& detail) {
  if (Log.endNoted) return;
  Log.endNoted = true;
  Log.end = reason;
  Log.endDetail = detail;
}

EndReason NotedSessionEnd() { return Log.endNoted ? Log.end : EndReason::Quit; }

void LogVisitNotKept(const std::string& file, int error) {
  WriteLogLine("last-visit file=" + LogText(file) + " result=failed error=" +
               std::to_string(error));
}

// A fault outranks a nonzero exit code, and both outrank the noted reason: exit code 3 after a
// noted lost carrier logs run-time-error code=3.
void LogSessionEnd(int exitCode, const std::string& fault) {
  std::string body = "end reason=";
  if (!fault.empty()) {
    body += "internal-error message=" + LogText(fault);
  } else if (exitCode != 0) {
    body += "run-time-error code=" + std::to_string(exitCode);
  } else {
    body += Log.endNoted ? kEndWords[int(Log.end)] : kEndWords[0];
    if (Log.endNoted && !Log.endDetail.empty()) body += " message=" + LogText(Log.endDetail);
  }
  if (Log.sessionStarted) body += " minutes-used=" + std::to_string(MinutesUsed());
  body += " exit=" + std::to_string(exitCode);
  WriteLogLine(body);
  // Comes after the end line because writing that line may itself be the first failure and fill
  // heldWarning.
  if (!Log.heldWarning.empty()) TheTerminal().WritePlain(Log.heldWarning);
  Log.heldWarning.clear();
}

void ResetDoorLog() { Log = LogState{}; }

}  // namespace tarvex
