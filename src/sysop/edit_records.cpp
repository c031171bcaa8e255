#include "sysop/edit_records.h"

#include <cstdint>

#include "catalogue/database.h"
#include "catalogue/pack.h"
#include "catalogue/searches.h"
#include "console/convert.h"
#include "console/line_input.h"
#include "console/output.h"
#include "doorkit/console.h"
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

std::string ShownValue(FileRecord& record, char letter) {
  switch (letter) {
    case 'A': return UpperText(record.name);
    case 'B': return UpperText(record.path);
    case 'E': return IntToText(record.downloads);
    default: return *TextField(record, letter);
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

void SaveRecord(FileRecord& record) {
  PrintLine("Quit and Save");
  Pause(250);
  if (record.deleted == 1) record.name = kDeletedName;
  WriteRecord(record);
  PackRequest = kPackRequested;
}

}  // namespace

void EditRecords(const std::string& searchText) {
  const std::int32_t found = FindNameContaining(searchText);
  if (found == 0) return;
  // Written back where it was read: a damaged record number must not send the record over
  // another one.
  CurrentRecord.recordNumber = found - 1;
  for (;;) {
    ShowForm(CurrentRecord);
    std::uint8_t key = 0;
    ChooseKey(key, "ABCDEFGHIJKLMNOQZ");
    if (key == 'Q') {
      SaveRecord(CurrentRecord);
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
