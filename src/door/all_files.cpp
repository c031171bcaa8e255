#include "door/all_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
constexpr std::size_t kColumnsWidth = 36;

// The list's text goes out in blocks of 64 KiB, each filled from the records' bytes where
// they lie: no string is made for a record, its fields are copied into the block and padded
// there.
constexpr std::size_t kTextBlock = 64 * 1024;

// Where the main line's columns begin: the name's at 0, the first description line's at 36
// unless a date longer than its column pushes it right.
constexpr std::size_t kSizeColumn = 16;
constexpr std::size_t kDateColumn = 27;
constexpr std::size_t kDateWidth = kColumnsWidth - kDateColumn;

// The most text one record adds: its empty line, the main line with the longest date, and ten
// description lines.
constexpr std::size_t kLongestEntry = 2 + kDateColumn + kDateFieldMax +
                                      kDescriptionLines * (kDescriptionFieldMax + 2) +
                                      (kDescriptionLines - 1) * kColumnsWidth;

void WriteText(FileHandle file, const char* text, std::size_t size) {
  std::size_t written = 0;
  if (int error = TheFiles().Write(file, text, size, written)) RunTimeError(error);
  if (written != size) RunTimeError(kShortWrite);
}

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* PutLineEnd(char* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

// A text field of the record copied with its field's whole width, so that the copy has a size
// known here (a few moves, no call); what follows the text is written over next, or lies past
// the end of the list's text. The block has room for it: no field is wider than its widest
// text.
template <std::size_t kWidth>
char* PutWholeField(char* out, std::string_view field) {
  std::memcpy(out, field.data(), kWidth);
  return out + field.size();
}

// Most records hold no byte that could steer a terminal (none below 32, no 127) and are
// listed as they lie; the others are made safe field by field. The texts are looked at where
// they lie in the record, 16 bytes at a time (each look a loop the compiler turns into a few
// vector instructions), and asked once per entry. Not in the block: bytes just written there
// would be read back before the stores are done, which stalls each look.
class Steering {
 public:
  static constexpr std::size_t kLook = 16;

  // A text field of the record. Every one begins at least 16 bytes before the record's end,
  // so a shorter text is looked at within the record too, only its own bytes counted.
  void Look(std::string_view field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(field.data());
    const std::size_t size = field.size();
    if (size < kLook) {
      LookAt(bytes, static_cast<unsigned char>(size));
      return;
    }
    for (std::size_t at = 0; at + kLook <= size; at += kLook) LookAt(bytes + at, kLook);
    LookAt(bytes + size - kLook, kLook);  // overlapping the look before
  }
  bool Found() const {
    unsigned char any = 0;
    for (unsigned char mark : marks_) any |= mark;
    return any != 0;
  }

 private:
  void LookAt(const unsigned char* at, unsigned char counted) {
    unsigned char bytes[kLook];  // a copy the marks cannot overlap, for the compiler's sake
    std::memcpy(bytes, at, kLook);
    for (unsigned char i = 0; i < kLook; ++i)
      marks_[i] |= ((bytes[i] < 32) | (bytes[i] == 127)) & (i < counted);
  }
  unsigned char marks_[kLook] = {};
};

static_assert(kDescriptionFieldAt + (kDescriptionLines - 1) * kDescriptionFieldStride + 1 +
                  Steering::kLook <= kRecordSize);

// A field made safe and padded with blanks to its width; a longer one pushes the rest of the
// line to the right.
char* PutSafeField(char* out, std::string_view text, std::size_t width) {
  std::memset(out, ' ', width);
  return std::max(Put(out, SafeFieldText(std::string(text))), out + width);
}

char* PutSafeDescriptionLine(char* out, std::string_view line) {
  return PutLineEnd(Put(out, SafeDescriptionLine(std::string(line))));
}

// The name, the size and the date in their columns, then the first description line. Each
// field's blanks are written from the end of its text on, over what the copy left there.
char* PutMainLine(char* out, const RecordBytes& record) {
  std::memset(PutWholeField<kNameFieldMax>(out, NameView(record)), ' ', kSizeColumn);
  char* at = out + kSizeColumn;
  std::memset(at + PutSizeShown(SizeView(record), at), ' ', kDateColumn - kSizeColumn);
  at = PutWholeField<kDateFieldMax>(out + kDateColumn, DateView(record));
  std::memset(at, ' ', kDateWidth);
  at = std::max(at, out + kColumnsWidth);
  return PutWholeField<kDescriptionFieldMax>(at, DescriptionView(record, 0));
}

// The entry of a record with a byte that would steer a terminal, field by field, each made
// safe on its own (a safe text comes back unchanged).
char* PutSafeEntry(char* out, const RecordBytes& record) {
  out = PutLineEnd(out);
  out = PutSafeField(out, NameView(record), kSizeColumn);
  char size[kSizeShownMax];
  out = PutSafeField(out, std::string_view(size, PutSizeShown(SizeView(record), size)),
                     kDateColumn - kSizeColumn);
  out = PutSafeField(out, DateView(record), kDateWidth);
  out = PutSafeDescriptionLine(out, DescriptionView(record, 0));
  if (DescriptionView(record, 0).empty()) return out;
  for (int k = 1; k < kDescriptionLines && !DescriptionView(record, k).empty(); ++k) {
    std::memset(out, ' ', kColumnsWidth);
    out = PutSafeDescriptionLine(out + kColumnsWidth, DescriptionView(record, k));
  }
  return out;
}

// The record's lines of the list: an empty line, the main line, the continuation lines. The
// caller reads the list on a terminal too.
char* PutAllFilesEntry(char* out, const RecordBytes& record) {
  Steering steering;
  steering.Look(NameView(record));
  steering.Look(SizeView(record));
  steering.Look(DateView(record));
  const std::string_view first = DescriptionView(record, 0);
  steering.Look(first);
  char* const entry = out;
  out = PutLineEnd(PutMainLine(PutLineEnd(out), record));
  // Continuation lines only under a first line, and only up to the first empty one.
  if (!first.empty()) {
    for (int k = 1; k < kDescriptionLines; ++k) {
      const std::string_view line = DescriptionView(record, k);
      if (line.empty()) break;
      steering.Look(line);
      std::memset(out, ' ', kColumnsWidth);
      out = PutLineEnd(PutWholeField<kDescriptionFieldMax>(out + kColumnsWidth, line));
    }
  }
  return steering.Found() ? PutSafeEntry(entry, record) : out;
}

void WriteFilesList() {
  FileHandle file;
  if (int error = TheFiles().Create(WorkFilePath(kListName), file)) RunTimeError(error);
  const std::unique_ptr<char[]> block(new char[kTextBlock + kLongestEntry]);  // not zeroed
  char* const start = block.get();
  char* out = Put(Put(start, kHeader), "\r\n");
  // One catalogue from the first record to the last, whatever the other nodes do meanwhile.
  CatalogueLock hold(LockKind::Shared);
  CountRecords();
  ScanRecordBlocks(2, RecordCount, [&](const RecordBytes* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      out = PutAllFilesEntry(out, records[i]);
      if (std::size_t(out - start) >= kTextBlock) {
        // Exactly 64 KiB, the rest moved to the front: every write but the last begins and
        // ends on a page boundary of the file, which the kernel fills with whole large pages
        // (a write across a boundary costs it many more small ones).
        WriteText(file, start, kTextBlock);
        const std::size_t rest = std::size_t(out - start) - kTextBlock;
        std::memmove(start, start + kTextBlock, rest);
        out = start + rest;
      }
    }
    return count;
  });
  WriteText(file, start, std::size_t(out - start));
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
