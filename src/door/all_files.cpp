#include "door/all_files.h"

#include <string>
#include <string_view>

#include "browse/download.h"
#include "browse/run_program.h"
#include "browse/estimate.h"
#include "browse/work_place.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/description_text.h"
#include "console/convert.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

// In the session's work place; the transfer program sends it under this name, without the
// folder, so it still arrives as TARVEX.TXT.
constexpr const char* kListName = "TARVEX.TXT";
constexpr const char* kHeader = "File Name        Size          Date ";
constexpr int kColumnsWidth = 36;

void WriteText(FileHandle file, const std::string& text) {
  std::size_t written = 0;
  if (int error = TheFiles().Write(file, text.data(), text.size(), written)) RunTimeError(error);
  if (written != text.size()) RunTimeError(kShortWrite);
}

// Most texts hold no byte that could steer a terminal (none below 32, no 127) and go into the
// list as they are; the others are made safe first.
bool Plain(std::string_view text) {
  bool steering = false;  // looked at whole, without a branch per byte
  for (unsigned char c : text) steering |= (c < 32) | (c == 127);
  return !steering;
}

void AppendField(std::string& list, std::string_view text, std::size_t width) {
  const std::size_t start = list.size();
  if (Plain(text)) list += text;
  else list += SafeFieldText(std::string(text));
  const std::size_t length = list.size() - start;
  if (length < width) list.append(width - length, ' ');
}

void AppendDescription(std::string& list, std::string_view line) {
  if (Plain(line)) list += line;
  else list += SafeDescriptionLine(std::string(line));
  list += "\r\n";
}

// The record's lines of the list: an empty line, the main line, the continuation lines. The
// caller reads the list on a terminal too. Made from the record's bytes where they lie.
void AppendAllFilesEntry(std::string& list, const RecordBytes& record) {
  list += "\r\n";
  AppendField(list, NameView(record), 12);
  list += "    ";
  AppendField(list, SizeShown(std::string(SizeView(record))), 9);
  list += "  ";
  AppendField(list, DateView(record), 9);
  AppendDescription(list, DescriptionView(record, 0));
  // Continuation lines only under a first line, and only up to the first empty one.
  if (!DescriptionView(record, 0).empty()) {
    for (int k = 1; k < kDescriptionLines && !DescriptionView(record, k).empty(); ++k) {
      list.append(kColumnsWidth, ' ');
      AppendDescription(list, DescriptionView(record, k));
    }
  }
}

void WriteFilesList() {
  FileHandle file;
  if (int error = TheFiles().Create(WorkFilePath(kListName), file)) RunTimeError(error);
  WriteText(file, std::string(kHeader) + "\r\n");
  // One catalogue from the first record to the last, whatever the other nodes do meanwhile. The
  // text goes out in blocks of about 64 KiB.
  constexpr std::size_t kTextBlock = 64 * 1024;
  std::string text;
  text.reserve(kTextBlock + 8 * 1024);
  CatalogueLock hold(LockKind::Shared);
  CountRecords();
  ScanRecords(2, RecordCount, [&](const RecordBytes& bytes) {
    AppendAllFilesEntry(text, bytes);
    if (text.size() >= kTextBlock) {
      WriteText(file, text);
      text.clear();
    }
    return false;
  });
  if (!text.empty()) WriteText(file, text);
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
      return " ha both sx " + WorkFilePath(kListName);
    case 'Y':
      return "ha both sb " + WorkFilePath(kListName);
    default:
      return "sz port" + IntToText(DoorSession.comPort) + " " + WorkFilePath(kListName);
  }
}

}  // namespace

void AllFilesList() {
  PrintLine("Download Files List");
  DoorPause(250);
  WriteFilesList();
  const std::uint8_t key = ProtocolMenu();
  if (key != 'A') {
    LocalColorRed();
    PrintLine(ProtocolName(key));
    DoorPause(250);
    if (key != 'Z') ReadyToSend(static_cast<char>(key), false);
    // The list is sent whether or not it went through; nothing is counted for it.
    TransferLogLine logLine("files-list", kListName, WorkFilePath(kListName), ProtocolName(key));
    const RunResult result = RunProgram(DoorConfig.downloadProgram, ListCommand(key));
    logLine.Done(TransferSucceeded(result));
    DiscardTransferLeftovers();
    RedrawStatusLine();
  }
  if (int error = TheFiles().Delete(WorkFilePath(kListName))) RunTimeError(error);
}

}  // namespace tarvex
