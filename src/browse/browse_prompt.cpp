#include "browse/browse_prompt.h"

#include <string>

#include "browse/download.h"
#include "browse/estimate.h"
#include "browse/file_list.h"
#include "browse/marklist.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/searches.h"
#include "catalogue/description_text.h"
#include "console/convert.h"
#include "console/help_screens.h"
#include "console/line_input.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/text.h"
#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

// The Info screen's rows end at column 79, as its rule of stars does.
constexpr std::size_t kInfoRowWidth = 79;

void Pause(int milliseconds) { DoorPause(milliseconds); }

std::string WithThousands(std::string text) {
  InsertThousands(text);
  return text;
}

void WriteChoice(const std::string& letter, const std::string& rest) {
  PrintInColor(15, " [");
  PrintInColor(14, letter);
  PrintInColor(15, "]");
  PrintInColor(3, rest);
}

void WritePromptLine() {
  DoorSetColor(7, 0);
  WriteChoice("M", "ark ");
  WriteChoice("C", "ontinue ");
  WriteChoice("I", "nfo");
  WriteChoice("H", "elp");
  WriteChoice("D", "ownLoad");
  WriteChoice("P", "rev");
  PrintInColor(15, " or ");
  WriteChoice("S", "top");
  PrintInColor(14, ": ");
}

// The digits of the rows on the page: a digit for a row that is not shown cannot be chosen.
std::string RowDigits(const ListPage& page) {
  std::string digits;
  for (int row = 1; row <= page.rows && row <= 9; ++row) digits += char('0' + row);
  return digits;
}

int RecordOfRow(const ListPage& page, std::uint8_t digit) {
  const int row = digit - '0';
  if (!page.records.empty()) return page.records[std::size_t(row - 1)];
  return page.first - 1 + row;
}

void ToggleMark(const std::string& path) {
  if (RemoveMark(path)) return;
  if (AddMark(path)) return;
  PrintLine(" You Can Only Mark 20 Files at A Time!");
}

void MarkChoice(const ListPage& page) {
  std::int16_t minutesLeft = static_cast<std::int16_t>(MinutesLeft());
  ++Counters.markCount;
  DoorSetColor(14, 0);
  PrintLine("Mark");
  Pause(250);
  PrintInColor(2, "File Number : ");
  DoorSetColor(9, 0);
  std::uint8_t key = 0;
  ChooseKey(key, "\r\n" + RowDigits(page));
  bool noFile = key == '\r' || key == '\n';
  double minutes = 0;
  if (!noFile) {
    Print(std::string("Mark file ") + char(key));
    Pause(250);
    // A pack on another node may have taken the record away since the page was drawn: then
    // there is no file to mark, as after Enter.
    noFile = !ReadRecordIfPresent(RecordOfRow(page, key), CurrentRecord);
  }
  if (!noFile) minutes = WholeMinutes(TransferTime(CurrentRecord.size, DoorSession.lineSpeed));
  // Enter chooses no file: a request of 0 minutes, which still starts a fresh total when it is
  // the first of a batch, so no minutes of an earlier batch are carried on.
  if (Counters.markCount == 1)
    Counters.markedMinutes = minutes;
  else
    Counters.markedMinutes += minutes;
  if (noFile) return;
  if (!TimeAllows(minutesLeft, Counters.markedMinutes)) {
    DoorSetColor(4, 0);
    PrintLine("Not Enough Time Left For This File");
    Pause(350);
    Counters.markedMinutes -= minutes;
    return;
  }
  ToggleMark(CurrentRecord.path);
}

void WriteInfoScreen(const FileRecord& record) {
  NewPage();
  PrintInColor(3, "********************************** ");
  PrintInColor(15, "File Info");
  DoorSetColor(3, 0);
  PrintLine(" **********************************");
  PrintInColor(14, "Name: ");
  PrintInColor(15, PadRight(UpperText(" " + SafeFieldText(record.name)), 16));
  PrintInColor(14, "      File Date    : ");
  PrintInColor(15, SafeFieldText(record.date));
  PrintInColor(14, "           Downloads: ");
  DoorSetColor(15, 0);
  PrintLine(RealToText(record.downloads, 10));
  const std::string size = PadRight(SafeFieldText(SizeShown(record.size)), 7);
  PrintInColor(14, "Size: ");
  PrintInColor(15, size);
  PrintInColor(14, "               Download Time: ");
  DoorSetColor(15, 0);
  // The time is cut where the row would pass column 79: a damaged size such as 17E245 gives a
  // time of some 250 digits, which would run over the rows below.
  const std::size_t used = 36 + size.size();
  const std::size_t room = used < kInfoRowWidth - 5 ? kInfoRowWidth - used : 5;
  PrintLine(Head(PadRight(TransferTime(record.size, DoorSession.lineSpeed), 5), room));
  DoorSetColor(3, 0);
  PrintLine(std::string(79, '*'));
  DoorSetColor(2, 0);
  PrintLine("");
  int length = DescriptionLength(record);
  for (int line = 0; line < kDescriptionLines; ++line)
    PrintLine(line < length ? SafeDescriptionLine(record.description[line]) : std::string());
  NewLine();
  PrintInColor(15, "[");
  PrintInColor(3, "Enter ");
  PrintInColor(15, "To ");
  PrintInColor(3, "Continue");
  PrintInColor(15, "]");
}

void InfoChoice(const ListPage& page) {
  PrintLine("Info");
  Pause(250);
  CountRecords();
  PrintInColor(2, "File Number : ");
  DoorSetColor(9, 0);
  std::uint8_t key = 0;
  ChooseKey(key, RowDigits(page));
  Print(std::string("Info on file ") + char(key));
  Pause(250);
  if (!ReadRecordIfPresent(RecordOfRow(page, key), CurrentRecord)) return;
  WriteInfoScreen(CurrentRecord);
  DoorReadLine();
}

void DownloadKey() {
  Counters.entryCount = 1;
  PrintLine("Download Files");
  if (!AnyMarked()) CollectDownloadEntries();
  DownloadMarkedFiles();
}

void WriteEntryFigures(const FileRecord& record) {
  DoorSetColor(3, 0);
  Print("   " + PadRight(SafeFieldText(SizeShown(record.size)), 15));
  std::string time = Head(TransferTime(record.size, DoorSession.lineSpeed), 7);
  Print(PadRight(time, 13));
  double bytes = SizeBytes(record.size);
  double minutes = WholeMinutes(time);
  if (Counters.entryCount == 1) {
    Counters.entryBytes = bytes;
    Counters.entryMinutes = minutes;
  } else {
    Counters.entryBytes += bytes;
    Counters.entryMinutes += minutes;
  }
  Print(PadRight(WithThousands(RealToText(Counters.entryBytes, 10)), 15));
  PrintLine(RealToText(Counters.entryMinutes, 10));
}

}  // namespace

// The scan reads the catalogue in large blocks and compares the name field where it lies, as
// UpperText upper-cases (a-z only).
std::int32_t FindRecordByName(const std::string& name) { return FindNameEqual(name); }

BrowseOutcome BrowsePrompt(const ListPage& page) {
  WritePromptLine();
  Counters.entryCount = 1;
  std::uint8_t key = 0;
  ChooseKey(key, "\n\rHMCSIPD");
  switch (key) {
    case 'P':
      PrintLine("Previous");
      Pause(250);
      return BrowseOutcome::PreviousPage;
    case 'H':
      PrintLine("Help");
      Pause(250);
      HelpScreens();
      return BrowseOutcome::SamePage;
    case 'S':
      PrintLine("Stop");
      Pause(250);
      ListView.stopRequest = 1;
      return BrowseOutcome::Stop;
    case 'D':
      DownloadKey();
      return BrowseOutcome::SamePage;
    case 'M':
      MarkChoice(page);
      return BrowseOutcome::SamePage;
    case 'I':
      InfoChoice(page);
      return BrowseOutcome::SamePage;
    default:  // C or Enter
      PrintLine("Continue");
      Pause(250);
      NewPage();
      return BrowseOutcome::NextPage;
  }
}

void DownloadEntryPrompt() {
  for (;;) {
    std::int16_t minutesLeft = static_cast<std::int16_t>(MinutesLeft());
    PrintInColor(14, " File # " + IntToText(Counters.entryCount) + ":");
    DoorSetColor(9, 0);
    InputUpper(Counters.pendingEntry, 12);
    if (Counters.pendingEntry.empty()) return;
    if (FindRecordByName(Counters.pendingEntry) == 0) {
      DoorSetColor(4, 0);
      PrintLine(" File Not Found");
      continue;
    }
    WriteEntryFigures(CurrentRecord);
    if (TimeAllows(minutesLeft, Counters.entryMinutes)) {
      ++Counters.entryCount;
      Counters.pendingEntry = CurrentRecord.path;
      return;
    }
    DoorSetColor(4, 0);
    PrintLine("Not Enough Time For This File");
    Pause(300);
    Counters.pendingEntry.clear();
    return;
  }
}

void CollectDownloadEntries() {
  for (;;) {
    DownloadEntryPrompt();
    if (!Counters.pendingEntry.empty()) AddMark(Counters.pendingEntry);
    if (LastSlotTaken()) {
      LocalColorRed();
      PrintLine("You Can Only Download 20 Files At a Time!!");
      Pause(200);
    }
    if (Counters.pendingEntry.empty() || LastSlotTaken()) return;
  }
}

}  // namespace tarvex
