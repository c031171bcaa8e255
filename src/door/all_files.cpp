#include "door/all_files.h"

#include <string>

#include "browse/download.h"
#include "browse/run_program.h"
#include "browse/estimate.h"
#include "catalogue/database.h"
#include "console/convert.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/work_file.h"

namespace tarvex {

namespace {

constexpr const char* kListName = "TARVEX.TXT";
constexpr const char* kHeader = "File Name        Size          Date ";
constexpr int kColumnsWidth = 36;

void WriteText(FileHandle file, const std::string& text) {
  std::size_t written = 0;
  if (int error = TheFiles().Write(file, text.data(), text.size(), written)) RunTimeError(error);
  if (written != text.size()) RunTimeError(kShortWrite);
}

// The record's lines of the list: an empty line, the main line, the continuation lines.
std::string AllFilesEntry(const FileRecord& record) {
  std::string entry = "\r\n" + PadRight(record.name, 12) + "    " + PadRight(SizeShown(record.size), 9) + "  " +
                      PadRight(record.date, 9) + record.description[0] + "\r\n";
  // Continuation lines only under a first line, and only up to the first empty one.
  if (!record.description[0].empty()) {
    for (int k = 1; k < kDescriptionLines && !record.description[k].empty(); ++k)
      entry += std::string(kColumnsWidth, ' ') + record.description[k] + "\r\n";
  }
  return entry;
}

void WriteFilesList() {
  FileHandle file;
  if (int error = TheFiles().Create(kListName, file)) RunTimeError(error);
  WriteText(file, std::string(kHeader) + "\r\n");
  CountRecords();
  for (std::int32_t n = 2; n <= RecordCount; ++n) {
    ReadRecord(n, CurrentRecord);
    WriteText(file, AllFilesEntry(CurrentRecord));
  }
  if (int error = TheFiles().Close(file)) RunTimeError(error);
}

std::uint8_t ProtocolMenu() {
  ProtocolChoices("bort");
  NewLine();
  DoorSetColor(14, 0);
  Print("Protocol ");
  DoorSetColor(9, 0);
  std::uint8_t key = 0;
  ChooseKey(key, "AXYZ");
  return key;
}

// The list's own command lines, one leading space for Xmodem and none for the others.
std::string ListCommand(std::uint8_t key) {
  switch (key) {
    case 'X':
      return " ha both sx TARVEX.TXT";
    case 'Y':
      return "ha both sb TARVEX.TXT";
    default:
      return "sz port" + IntToText(DoorSession.comPort) + " TARVEX.TXT";
  }
}

}  // namespace

void AllFilesList() {
  PrintLine("Download Files List");
  TheClock().Pause(250);
  WorkFileGuard listFile(kListName);
  WriteFilesList();
  const std::uint8_t key = ProtocolMenu();
  if (key != 'A') {
    LocalColorRed();
    PrintLine(key == 'X' ? "Xmodem" : key == 'Y' ? "Ymodem" : "Zmodem");
    TheClock().Pause(250);
    if (key != 'Z') ReadyToSend(static_cast<char>(key), false);
    // The list is sent whether or not it went through; nothing is counted for it.
    const std::int64_t started = ElapsedSeconds();
    const RunResult result = RunProgram(DoorConfig.downloadProgram, ListCommand(key));
    LogTransfer("files-list", kListName, key == 'X' ? "Xmodem" : key == 'Y' ? "Ymodem" : "Zmodem",
                FileBytesForLog(kListName), TransferSucceeded(result),
                std::int32_t(ElapsedSeconds() - started));
    DiscardTransferLeftovers();
    RedrawStatusLine();
  }
  if (int error = TheFiles().Delete(kListName)) RunTimeError(error);
}

}  // namespace tarvex
