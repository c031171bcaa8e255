#include "sysop/edit_records.h"

#include <cstdint>
#include <initializer_list>

#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/description_text.h"
#include "catalogue/pack.h"
#include "catalogue/searches.h"
#include "console/convert.h"
#include "console/line_input.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "sysop/form.h"

namespace tarvex {

namespace {

constexpr const char* kDeletedName = "**********";

// The fields A to O: title, prompt, input maximum and what is stored (cut to the field's
// width). E is the download count, typed as a number.
struct EditField {
  char letter;
  const char* label;
  const char* title;
  const char* prompt;
  int inputMax;
  std::size_t width;
};

constexpr EditField kFields[] = {
    {'A', " File Name : ", "Filename", "Enter new filename : ", 12, 12},
    {'B', " File Path : ", "File Path", "Enter new file Path : ", 35, 32},
    {'C', " File Date : ", "File Date", "Enter new File Date : ", 12, 12},
    {'D', " File Size : ", "File Size", "Enter new File Size : ", 7, 7},
    {'E', " Down Loads: ", "Down Loads", "Down Loads : ", 5, 5},
    {'F', " desc 1    : ", "Desc #1", "Enter new Desc #1:", 42, 42},
    {'G', " desc 2    : ", "Desc #2", "Enter new Desc #2:", 42, 42},
    {'H', " desc 3    : ", "Desc #3", "Enter new Desc #3:", 42, 42},
    {'I', " desc 4    : ", "Desc #4", "Enter new Desc #4:", 42, 42},
    {'J', " desc 5    : ", "Desc #5", "Enter new Desc #5:", 42, 42},
    {'K', " desc 6    : ", "Desc #6", "Enter new Desc #6:", 42, 42},
    {'L', " desc 7    : ", "Desc #7", "Enter new Desc #7:", 42, 42},
    {'M', " desc 8    : ", "Desc #8", "Enter new Desc #8:", 42, 42},
    {'N', " desc 9    : ", "Desc #9", "Enter new Desc #9:", 42, 42},
    {'O', " desc 10   : ", "Desc #10", "Enter new Desc #10:", 42, 42},
};

std::string* TextField(FileRecord& record, char letter) {
  switch (letter) {
    case 'A': return &record.name;
    case 'B': return &record.path;
    case 'C': return &record.date;
    case 'D': return &record.size;
    case 'E': return nullptr;
    default: return &record.description[letter - 'F'];
  }
}

// Shown safe, whatever an old catalogue holds: the form must not be steered by its own fields.
std::string ShownValue(FileRecord& record, char letter) {
  switch (letter) {
    case 'A': return UpperText(SafeFieldText(record.name));
    case 'B': return UpperText(SafeFieldText(record.path));
    case 'C':
    case 'D': return SafeFieldText(*TextField(record, letter));
    case 'E': return IntToText(record.downloads);
    default: return SafeDescriptionLine(*TextField(record, letter));
  }
}

void ShowForm(FileRecord& record) {
  NewPage();
  DoorSetColor(3, 0);
  Print("   Rec Number : ");
  DoorSetColor(15, 0);
  PrintLine(IntToText(record.recordNumber));
  for (const EditField& field : kFields)
    PrintFormLine(field.letter, field.label, ShownValue(record, field.letter));
  PrintFormLine('Z', " Deleted   : ", record.deleted != 0 ? "Yes" : "No");
  PrintChoiceLetter('Q');
  DoorSetColor(3, 0);
  PrintLine(" uit and Save");
  NewLine();
  PrintInputPrompt("ABCDEFGHIJKLMNOQ");
}

void ChangeField(FileRecord& record, const EditField& field) {
  PrintLine(field.title);
  Pause(250);
  NewLines(2);
  Print(field.prompt);
  std::string typed;
  InputText(typed, field.inputMax);
  if (std::string* text = TextField(record, field.letter))
    *text = typed.substr(0, field.width);
  else
    record.downloads = TextToInt(typed);
}

// The same file's record: what the other nodes may change in it meanwhile (the download
// count) and what a pack changes (number, flag bytes) left out.
bool SameFileRecord(const FileRecord& a, const FileRecord& b) {
  return a.deleted == b.deleted && a.path == b.path && a.size == b.size && a.name == b.name &&
         a.date == b.date && a.description == b.description;
}

// Where the record read at `position` is now, 0 when it is there no more (another sysop
// changed it, or deleted it and packed).
std::int32_t PositionNow(const FileRecord& original, std::int32_t position) {
  FileRecord there;
  if (ReadRecordIfPresent(position, there) && SameFileRecord(there, original)) return position;
  CountRecords();
  return ScanRecords(2, RecordCount, [&original](const RecordBytes& bytes) {
    return SameFileRecord(DecodeRecord(bytes), original);
  });
}

// The form was filled over minutes; meanwhile callers on other nodes may have downloaded the
// file and a pack may have moved its record. Under the lock the record is looked up again and
// the sysop's form written over it, keeping the count the others made unless the sysop typed
// a new one. A record changed at its source is not overwritten.
bool StoreEdited(FileRecord& record, const FileRecord& original, std::int32_t position) {
  CatalogueLock hold(LockKind::Exclusive);
  const FileRecord edited = record;  // the search reads through CurrentRecord
  std::int32_t now = PositionNow(original, position);
  record = edited;
  if (now == 0) return false;
  FileRecord there;
  ReadRecord(now, there);
  if (record.downloads == original.downloads) record.downloads = there.downloads;
  record.recordNumber = now - 1;
  WriteRecord(record);
  return true;
}

// What the callers' screens show of the record is stored as the form showed it: typed lines and
// whatever an old catalogue held alike. The path names a file and stays as it is.
void MakeShownFieldsSafe(FileRecord& record) {
  for (std::string* field : {&record.name, &record.date, &record.size})
    *field = SafeFieldText(*field);
  for (std::string& line : record.description) line = SafeDescriptionLine(line);
}

void SaveRecord(FileRecord& record, const FileRecord& original, std::int32_t position) {
  PrintLine("Quit and Save");
  Pause(250);
  MakeShownFieldsSafe(record);
  if (record.deleted == 1) record.name = kDeletedName;
  if (StoreEdited(record, original, position)) {
    LogCatalogueChange(record.deleted == 1 ? "delete" : "edit", record.recordNumber, record.path);
    PackRequest = kPackRequested;
    return;
  }
  DoorSetColor(4, 0);
  PrintLine("Record Changed Elsewhere, Not Saved");
  Pause(950);
}

}  // namespace

void EditRecords(const std::string& searchText) {
  const std::int32_t found = FindNameContaining(searchText);
  if (found == 0) return;
  // Written back where it was read: a damaged record number must not send the record over
  // another one.
  CurrentRecord.recordNumber = found - 1;
  const FileRecord original = CurrentRecord;
  for (;;) {
    ShowForm(CurrentRecord);
    std::uint8_t key = 0;
    ChooseKey(key, "ABCDEFGHIJKLMNOQZ");
    if (key == 'Q') {
      SaveRecord(CurrentRecord, original, found);
      return;
    }
    if (key == 'Z') {
      PrintLine("Toggle Delete");
      Pause(250);
      CurrentRecord.deleted = CurrentRecord.deleted == 0 ? 1 : 0;
      continue;
    }
    for (const EditField& field : kFields)
      if (field.letter == key) ChangeField(CurrentRecord, field);
  }
}

}  // namespace tarvex
