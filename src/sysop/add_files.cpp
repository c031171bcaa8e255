#include "sysop/add_files.h"

#include <cerrno>
#include <cstdint>

#include "browse/run_program.h"
#include "browse/work_place.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/description_text.h"
#include "catalogue/searches.h"
#include "catalogue/size_text.h"
#include "console/convert.h"
#include "console/line_input.h"
#include "console/output.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/text.h"
#include "doorkit/keywait.h"
#include "doorkit/statusline.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/work_file.h"
#include "sysop/form.h"

namespace tarvex {

namespace {

constexpr int kTypedPathMax = 35;
constexpr std::size_t kPathWidth = 32;
constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kDateWidth = 12;
constexpr std::size_t kLineWidth = 42;
constexpr const char* kDescriptionFile = "FILE_ID.DIZ";

// An archive's member comes out in the case the archive holds it; the door takes it in any.
std::string DescriptionFileHere() { return FindNameNoCase(TheFiles(), kDescriptionFile); }

// At most this much of a FILE_ID.DIZ is read: ten lines of 42 characters need far less, and a
// file that an archive inflated to GiBs must not be taken in whole.
constexpr std::size_t kDescriptionFileMax = 65536;

// The text of a FILE_ID.DIZ that is a plain file: a regular file with one link, not a symbolic
// link, a FIFO or a device, which an archive may plant under that name. False when there is no
// such file (then there is no description); a failure to read it ends the program.
bool ReadPlainText(const std::string& name, std::string& text) {
  Files& files = TheFiles();
  FileHandle file;
  if (int error = files.Open(name, OpenMode::ReadPlain, file)) {
    if (error == ENOENT || error == ELOOP || error == EINVAL || error == EMLINK ||
        error == EISDIR)
      return false;
    RunTimeError(error);
  }
  text.assign(kDescriptionFileMax, '\0');
  std::size_t got = 0;
  int error = files.Read(file, text.data(), text.size(), got);
  int closed = files.Close(file);
  if (error == 0) error = closed;
  if (error != 0) RunTimeError(error);
  text.resize(got);
  return true;
}

std::string ExtensionOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : UpperText(name.substr(dot + 1));
}

void TakeFactsFromDisk(FileRecord& record) {
  record.name = Head(UpperText(NameOf(record.path)), kNameWidth);
  // The length as digits, in the unit form when the digits do not fit the field.
  record.size = SizeFieldText(std::int64_t(TextToReal(FileSizeText(record.path))));
  record.date = FileDateText(record.path);
}

void ClearDescription(FileRecord& record) {
  for (std::string& line : record.description) line.clear();
  record.downloads = 0;
}

std::string InputDescriptionLine(int number) {
  DoorSetColor(14, 0);
  Print("Line " + IntToText(number) + ": ");
  DoorSetColor(9, 0);
  std::string line;
  InputText(line, int(kLineWidth));
  return SafeDescriptionLine(line);
}

void TypeDescription(FileRecord& record) {
  record.description[0] = InputDescriptionLine(1);
  while (record.description[0].empty()) {
    DoorSetColor(4, 0);
    PrintLine(CenterText("You MUST Enter a Description for " + UpperText(record.name) + "!"));
    Pause(1000);
    record.description[0] = InputDescriptionLine(1);
  }
  record.description[1] = InputDescriptionLine(2);
  for (int line = 3; line <= kDescriptionLines; ++line) {
    record.description[line - 1] = InputDescriptionLine(line);
    if (record.description[line - 1].empty()) return;
  }
}

void AskForDescription(FileRecord& record) {
  Print("No File_id.diz found");
  ClearDescription(record);
  Pause(250);
  NewPage();
  DoorSetColor(14, 0);
  PrintLine("Enter File description Y/N");
  std::uint8_t key = 0;
  ChooseKey(key, "YN");
  if (key == 'Y') TypeDescription(record);
}

std::string LineNumberText(int line) { return PadRight(IntToText(line), 4); }

void ShowReview(const FileRecord& record) {
  DoorClearScreen();
  NewLines(3);
  // Shown safe, whatever the record holds: an ESC[2J in a description would clear what the
  // sysop is asked to review.
  const std::pair<const char*, std::string> facts[] = {
      {"File Name : ", UpperText(SafeFieldText(record.name))},
      {"File Path : ", UpperText(SafeFieldText(record.path))},
      {"File Date : ", SafeFieldText(record.date)},
  };
  for (const auto& [label, value] : facts) {
    DoorSetColor(3, 0);
    Print(label);
    DoorSetColor(15, 0);
    PrintLine(value);
  }
  for (int line = 1; line <= kDescriptionLines; ++line) {
    DoorSetColor(3, 0);
    Print("desc  ");
    DoorSetColor(14, 0);
    Print(LineNumberText(line));
    DoorSetColor(3, 0);
    Print(": ");
    DoorSetColor(15, 0);
    PrintLine(SafeDescriptionLine(record.description[line - 1]));
  }
  NewLine();
  ShowSaveEditQuit();
}

// The edit screen's fields A to M: what is shown, the prompt, and the field's width.
struct EditChoice {
  char letter;
  const char* label;
  const char* prompt;
  std::size_t width;
};

constexpr EditChoice kEditChoices[] = {
    {'A', " File Name : ", "File Name : ", kNameWidth},
    {'B', " File Path : ", "File Path : ", kPathWidth},
    {'C', " Date      : ", "File Date : ", kDateWidth},
    {'D', " desc 1    : ", "desc 1: ", kLineWidth},
    {'E', " desc 2    : ", "desc 2: ", kLineWidth},
    {'F', " desc 3    : ", "desc 3: ", kLineWidth},
    {'G', " desc 4    : ", "desc 4: ", kLineWidth},
    {'H', " desc 5    : ", "desc 5: ", kLineWidth},
    {'I', " desc 6    : ", "desc 6: ", kLineWidth},
    {'J', " desc 7    : ", "desc 7: ", kLineWidth},
    {'K', " desc 8    : ", "desc 8: ", kLineWidth},
    {'L', " desc 9    : ", "desc 9: ", kLineWidth},
    {'M', " desc 10   : ", "desc 10: ", kLineWidth},
};

std::string& FieldOf(FileRecord& record, char letter) {
  switch (letter) {
    case 'A': return record.name;
    case 'B': return record.path;
    case 'C': return record.date;
    default: return record.description[letter - 'D'];
  }
}

std::string ShownValue(FileRecord& record, char letter) {
  const std::string& value = FieldOf(record, letter);
  if (letter == 'A' || letter == 'B') return UpperText(SafeFieldText(value));
  return letter == 'C' ? SafeFieldText(value) : SafeDescriptionLine(value);
}

// The line read takes any byte, and a sysop's terminal sends escape sequences for its cursor
// keys: name, date and description reach the callers' screens, so they are stored safe. The
// path names a file and is kept as typed; the screens show it safe.
std::string StoredValue(char letter, const std::string& typed, std::size_t width) {
  if (letter == 'B') return Head(typed, width);
  return letter == 'A' || letter == 'C' ? SafeFieldText(Head(typed, width))
                                        : SafeDescriptionLine(typed, width);
}

void EditScreen(FileRecord& record) {
  DoorClearScreen();
  NewLines(3);
  for (const EditChoice& choice : kEditChoices)
    PrintFormLine(choice.letter, choice.label, ShownValue(record, choice.letter));
  NewLine();
  PrintChoiceLetter('N');
  DoorSetColor(3, 0);
  PrintLine("o Changes");
  NewLine();
  PrintInputPrompt("ABCDEFGHIJKLMN");
  std::uint8_t key = 0;
  ChooseKey(key, "ABCDEFGHIJKLMN");
  for (const EditChoice& choice : kEditChoices) {
    if (choice.letter != key) continue;
    DoorSetColor(14, 0);
    Print(choice.prompt);
    // The last line's text shows in the prompt's yellow, as it always has.
    if (key != 'M') DoorSetColor(9, 0);
    FieldOf(record, char(key)) = StoredValue(char(key), DoorReadLine(), choice.width);
  }
}

void ShowDuplicates(std::int32_t matches) {
  for (std::int32_t i = 0; i < matches; ++i) {
    LocalColorRed();
    Print("File Already Exists");
    Pause(950);
  }
}

// The record goes at the end of the catalogue as it is at this moment: another node (a second
// sysop, tarvex-files) may have appended or packed since the count at the start, and a record
// written at that old count would overwrite theirs or leave a gap. The path is checked again
// for the same reason; a file added meanwhile by another is not added twice.
void SaveNewRecord(const std::string& typedPath) {
  LocalColorBlue();
  DoorWriteLine("Saving");
  Pause(250);
  std::int32_t matches = 0;
  {
    CatalogueLock hold(LockKind::Exclusive);
    const FileRecord added = CurrentRecord;  // the check reads through the buffer
    matches = CountLivePathMatches(typedPath);
    CurrentRecord = added;
    if (matches == 0) {
      // The count is the new record's number: a catalogue that cannot be opened must not
      // count 0, or the new record would be written over the placeholder and never be seen.
      CountRecordsOrEnd();
      CurrentRecord.recordNumber = RecordCount;
      CurrentRecord.deleted = 0;
      CurrentRecord.editFlag = 0;
      CurrentRecord.spare = 0;
      WriteRecord(CurrentRecord);
      LogCatalogueChange("add", CurrentRecord.recordNumber, CurrentRecord.path);
    }
  }
  ShowDuplicates(matches);
}

}  // namespace

bool CheckDuplicatePath(const std::string& typedPath) {
  const std::int32_t matches = CountLivePathMatches(typedPath);
  ShowDuplicates(matches);
  return matches > 0;
}

void ExtractDescriptionFile() {
  NewPage();
  const std::string extension = ExtensionOf(CurrentRecord.name);
  // The adapters keep their work inside the session's folder (they find it in the
  // environment), so that what a killed one leaves goes with the session.
  if (extension == "ZIP" || extension == "ARJ") WorkPlaceFolder();
  if (extension == "ZIP")
    RunProgram("PKUNZIP.EXE", CurrentRecord.path + " file_id.diz");
  else if (extension == "ARJ")
    RunProgram("ARJ.EXE", "e " + CurrentRecord.path + " file_id.diz");
  else
    return;
  NewPage();
  RedrawStatusLine();
}

bool ReadDescriptionFile() {
  const std::string name = DescriptionFileHere();
  std::string text;
  if (!ReadPlainText(name, text)) return false;
  NewPage();
  RedrawStatusLine();
  NewPage();
  CurrentRecord.description = DescriptionFromDiz(text);
  for (std::string& line : CurrentRecord.description) line = SafeDescriptionLine(line, kLineWidth);
  if (int failed = TheFiles().Delete(name)) RunTimeError(failed);
  CurrentRecord.downloads = 0;
  return true;
}

void ShowSaveEditQuit() {
  const std::pair<char, const char*> choices[] = {{'S', "ave "}, {'E', "dit"}, {'Q', "uit "}};
  for (const auto& [letter, rest] : choices) {
    if (letter == 'Q') {
      DoorSetColor(3, 0);
      Print(" or ");
    }
    PrintChoiceLetter(letter);
    DoorSetColor(3, 0);
    Print(rest);
  }
}

void AddFiles() {
  // A catalogue that cannot be opened ends the program here, before anything is typed.
  CountRecordsOrEnd();
  NewPage();
  DoorSetColor(14, 0);
  Print("Full Path and File Name : ");
  DoorSetColor(15, 0);
  std::string typed;
  InputText(typed, kTypedPathMax);
  if (CheckDuplicatePath(typed)) return;
  CurrentRecord.path = Head(typed, kPathWidth);
  if (!FileExists(CurrentRecord.path)) {
    DoorSetColor(12, 0);
    Print("File Not Found");
    Pause(350);
    return;
  }
  TakeFactsFromDisk(CurrentRecord);
  // What an archiver stopped by the session's end had extracted does not stay.
  WorkFileGuard extracted(kDescriptionFile);
  ExtractDescriptionFile();
  if (!ReadDescriptionFile()) AskForDescription(CurrentRecord);
  for (;;) {
    ShowReview(CurrentRecord);
    std::uint8_t key = 0;
    ChooseKey(key, "SEQ");
    if (key == 'Q') {
      LocalColorBlue();
      PrintLine("Quit");
      Pause(250);
      return;
    }
    if (key == 'S') {
      SaveNewRecord(typed);
      return;
    }
    EditScreen(CurrentRecord);
  }
}

}  // namespace tarvex
