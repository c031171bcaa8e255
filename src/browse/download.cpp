#include "browse/download.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/marklist.h"
#include "browse/run_program.h"
#include "browse/transfer_report.h"
#include "browse/work_place.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/searches.h"
#include "console/output.h"
#include "doorkit/caller_keys.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/keywait.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "doorkit/textfile.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

constexpr const char* kListName = "FILES.DL";  // in the session's work place
// Where the transfer program reports each file (DSZLOG), in the session's work place.
constexpr const char* kTransferLogName = "DSZLOG.TXT";
constexpr const char* kTransferProgram = "GSZ.EXE";
constexpr int kExitFailed = 1;
// The high byte of an exit code says how the program ended; not 0 means it was stopped (killed
// by a signal, the old "ended by Ctrl-C") and gave no code of its own.
constexpr int kEndedAbnormally = 0xFF00;

struct Protocol {
  char key;
  const char* announcement;
  bool readyLine;
  const char* command;  // the parameter text before the path
  bool redrawEachFile;
  bool carriesBatch;  // one run can send all the files (Xmodem carries one file)
};

constexpr Protocol kProtocols[] = {
    {'X', "Xmodem", true, " ha both sx ", false, false},
    {'Y', "Ymodem", true, " ha both sb ", true, true},
    {'Z', "Zmodem", false, " sz ", false, true},
};

// TARVEX_BATCH=1: Ymodem and Zmodem send all the marked files in one run, as every BBS
// terminal program expects of a batch it is offered; otherwise one run per file.
bool BatchTransfers() { return GetEnvironment("TARVEX_BATCH") == "1"; }

void WriteListFile() {
  Files& files = TheFiles();
  FileHandle file;
  if (int error = files.Create(WorkFilePath(kListName), file)) RunTimeError(error);
  for (const std::string& path : MarkList.paths) {
    if (path.empty()) continue;
    const std::string line = path + "\r\n";
    std::size_t written = 0;
    if (int error = files.Write(file, line.data(), line.size(), written)) RunTimeError(error);
    if (written != line.size()) RunTimeError(kShortWrite);
  }
  if (int error = files.Close(file)) RunTimeError(error);
}

TextFile ReadListFile() {
  TextFile list;
  int error = 0;
  if (!OpenTextFile(WorkFilePath(kListName), list, error)) RunTimeError(error);
  return list;
}

std::uint8_t ProtocolMenu() {
  ProtocolChoices("bort Download");
  DoorSetColor(15, 0);
  Print("Select Protocol :");
  std::uint8_t key = 0;
  ChooseKey(key, "AXYZ");
  return key;
}

// Every record with that path counts the download, the placeholder and duplicates included.
// One block scan finds them; only the records found are read again and written. The search
// and the writes are one step under the exclusive lock, so a count another node makes at the
// same moment is read before this one is added, and a pack cannot move the records between.
void CountDownload(const std::string& path) {
  CatalogueLock hold(LockKind::Exclusive);
  for (std::int32_t n : RecordsWithPath(path)) {
    ReadRecord(n, CurrentRecord);
    // A count at the top of its 32 bits stays there rather than wrap to a negative one.
    if (CurrentRecord.downloads < INT32_MAX) ++CurrentRecord.downloads;
    // Written back where it was read: a damaged record number must not send the record over
    // another one.
    CurrentRecord.recordNumber = n - 1;
    WriteRecord(CurrentRecord);
  }
}

void ShowFailure() {
  DoorSetColor(4, 0);
  Print("Download Failure");
  DoorPause(500);
}

// The transfer log's path, with no log of an earlier run left in it. It is given whole, so that
// a program that changes its directory still writes it where the door reads it.
std::string FreshTransferLog() {
  std::string path = WorkFilePath(kTransferLogName);
  std::string here;
  if (path.front() != '/' && TheFiles().CurrentDirectory(here) == 0) path = here + "/" + path;
  TheFiles().Delete(path);  // none yet is as good
  return path;
}

// One run for one file, judged by the program's exit code. The program is told where to
// report (GSZ.EXE does) only so that it writes into no log of the BBS's.
void SendFile(const Protocol& protocol, const std::string& path) {
  TransferLogLine logLine("download", path, path, protocol.announcement);
  RunResult result = RunProgram(kTransferProgram, protocol.command + path, FreshTransferLog());
  const bool sent = TransferSucceeded(result);
  logLine.Done(sent);
  if (!sent) ShowFailure();
  else CountDownload(path);
  if (protocol.redrawEachFile) RedrawStatusLine();
}

// One run for all the files, each judged by what the program's log says of it: a file it
// reports as sent is counted, one it reports as failed or does not name is not. A program
// that writes no log at all is judged by its exit code, for every file alike.
void SendBatch(const Protocol& protocol, const std::vector<std::string>& paths) {
  std::string parameters = protocol.command;
  std::vector<std::unique_ptr<TransferLogLine>> logLines;
  for (const std::string& path : paths) {
    if (&path != &paths.front()) parameters += ' ';
    parameters += path;
    logLines.push_back(
        std::make_unique<TransferLogLine>("download", path, path, protocol.announcement));
  }
  const std::string logPath = FreshTransferLog();
  const RunResult result = RunProgram(kTransferProgram, parameters, logPath);
  const std::optional<std::string> log = ReadTransferLog(logPath);
  const std::vector<FileReport> reports = log ? ParseTransferLog(*log) : std::vector<FileReport>{};
  bool anyFailed = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool sent = log ? ReportedSent(reports, paths[i]).value_or(false)
                          : TransferSucceeded(result);
    logLines[i]->Done(sent);
    if (sent) CountDownload(paths[i]);
    else anyFailed = true;
  }
  if (anyFailed) ShowFailure();
}

const Protocol& ProtocolOf(std::uint8_t key) {
  for (const Protocol& protocol : kProtocols)
    if (protocol.key == key) return protocol;
  return kProtocols[0];
}

void Choice(char key, const std::string& rest) {
  DoorSetColor(15, 0);
  Print("[");
  DoorSetColor(14, 0);
  Print(std::string(1, key));
  DoorSetColor(15, 0);
  Print("]");
  DoorSetColor(3, 0);
  PrintLine(rest);
}

}  // namespace

bool TransferSucceeded(const RunResult& result) {
  // A transfer program that was stopped before it could report has not sent the file either.
  return result.startError == 0 && result.exitCode != kExitFailed &&
         (result.exitCode & kEndedAbnormally) == 0;
}

const char* ProtocolName(std::uint8_t key) { return ProtocolOf(key).announcement; }

void ProtocolChoices(const std::string& abortRest) {
  Choice('A', abortRest);
  Choice('X', "modem");
  Choice('Y', "modem");
  Choice('Z', "modem");
}

void ReadyToSend(char letter, bool redForCaller) {
  DoorSetColor(3, 0);
  Print("Ready to send file start your ");
  DoorSetColor(14, 0);
  Print(std::string(1, letter));
  DoorSetColor(15, 0);
  Print("modem ");
  DoorSetColor(3, 0);
  Print("download now");
  if (redForCaller) DoorSetColor(4, 0);
  else LocalColorRed();
  PrintLine("!");
}

void DiscardTransferLeftovers() {
  constexpr int kQuietMs = 500;
  constexpr int kLongestMs = 3000;
  if (DoorSession.lineSpeed == 0) return;
  ComPurgeInput(kQuietMs, kLongestMs);
  // The receiver's closing frame can come later than the quiet time, even repeatedly.
  WatchForTransferLeftovers();
}

void DownloadMarkedFiles() {
  WriteListFile();
  {
    TextFile list = ReadListFile();
    std::string first;
    ReadTextLine(list, first);
    if (first.empty()) return;
  }
  NewPage();
  NewLines(8);
  const std::uint8_t key = ProtocolMenu();
  if (key == 'A') {
    DoorSetColor(4, 0);
    Print("Abort");
    DoorPause(250);
    ClearMarkList();
    Counters.markCount = 0;
    return;
  }
  const Protocol& protocol = ProtocolOf(key);
  DoorSetColor(4, 0);
  PrintLine(protocol.announcement);
  DoorPause(250);
  if (protocol.readyLine) ReadyToSend(protocol.key, true);
  TextFile list = ReadListFile();
  std::vector<std::string> paths;
  for (std::string path; ReadTextLine(list, path);) paths.push_back(path);
  const bool batch = protocol.carriesBatch && BatchTransfers();
  if (batch) SendBatch(protocol, paths);
  else
    for (const std::string& path : paths) SendFile(protocol, path);
  DiscardTransferLeftovers();
  if (batch || !protocol.redrawEachFile) RedrawStatusLine();
  ClearMarkList();
  if (int error = TheFiles().Delete(WorkFilePath(kListName))) RunTimeError(error);
  Counters.markCount = 0;
}

}  // namespace tarvex
