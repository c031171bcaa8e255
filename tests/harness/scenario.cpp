/*
 * Gives a run of the door a directory and a platform of its own, and reads the results back. A
 * test writes its files, starts the door with Run or RunLocal, and then looks at the screen, the
 * sent bytes or the directory. File names are taken relative to directory, and catalogue records
 * pass through EncodeRecord and DecodeRecord on their way to and from the disk.
 */
#include "harness/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "browse/work_place.h"
#include "catalogue/database.h"
#include "door/door_main.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

std::string CurrentDirectoryPath() { return std::filesystem::current_path().string(); }

std::string TrimRight(std::string text) {
  // For "ab  " the last non-blank is at 1, so the text is cut from 2. In an all-blank row nothing
  // is found; npos + 1 wraps to 0 and the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

Scenario::Scenario() {
  previousDirectory_ = CurrentDirectoryPath();
  // These copies must be taken before fakes.Install(), or the destructor would put the fakes back.
  previousPlatform_ = ThePlatform();
  previousLines_ = TheLines();
  previousScreen_ = TheScreen();
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tarvex-scenario-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, which is why it gets the string's own
  // buffer. A throw here skips the destructor, but so far only copies have been taken.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
  std::filesystem::current_path(directory);
  ResetDoor();
  fakes.Install();
}

Scenario::~Scenario() {
  std::error_code ignored;
  // A work place a test left (a step run without the door's end path) goes while the fakes
  // that made it are still installed.
  RemoveWorkPlace();
  InstallPlatform(previousPlatform_);
  InstallLines(previousLines_);
  InstallScreen(previousScreen_);
  // The process leaves the directory before it is removed. Both calls take an error_code, because
  // an exception leaving a destructor would end the program.
  std::filesystem::current_path(previousDirectory_, ignored);
  std::filesystem::remove_all(directory, ignored);
}

void Scenario::WriteFile(const std::string& name, const std::string& content) {
  std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string Scenario::ReadFile(const std::string& name) const {
  std::ifstream in(directory + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Scenario::WorkPlaces() const {
  std::vector<std::string> places;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    // rfind with position 0 looks only at the start of the name, so this is a prefix test.
    if (name.rfind(kWorkPlacePrefix, 0) == 0) places.push_back(name);
  }
  // The directory iterator promises no order; sorting gives tests a stable one.
  std::sort(places.begin(), places.end());
  return places;
}

std::string Scenario::WorkFile(const std::string& name) const {
  std::vector<std::string> places = WorkPlaces();
  // Several work folders also give the placeholder, since none of them can be called the session's
  // one.
  return (places.size() == 1 ? places[0] : std::string("<no work place>")) + "/" + name;
}

bool Scenario::FileThere(const std::string& name) const {
  return std::filesystem::exists(directory + "/" + name);
}

void Scenario::WriteConfig(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  WriteFile("TARVEX.CFG", content);
}

void Scenario::WriteCatalogue(const std::vector<FileRecord>& records) {
  // The zero block takes slot 0, so the record with number n starts at n * kRecordSize.
  std::string content(kRecordSize, '\0');
  std::int32_t number = 1;
  for (FileRecord record : records) {
    record.recordNumber = number++;
    RecordBytes bytes = EncodeRecord(record);
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  WriteFile(kDatabaseName, content);
}

std::vector<FileRecord> Scenario::ReadCatalogue() const {
  std::string content = ReadFile(kDatabaseName);
  std::vector<FileRecord> records;
  // Steps by whole records; a shorter rest at the end of the file is left out.
  for (std::size_t at = 0; at + kRecordSize <= content.size(); at += kRecordSize) {
    RecordBytes bytes;
    std::copy_n(content.begin() + std::ptrdiff_t(at), kRecordSize, bytes.begin());
    records.push_back(DecodeRecord(bytes));
  }
  return records;
}

int Scenario::RunLocal(const std::string& name) {
  fakes.terminal.plainLines.push_back(name);
  return Run({"TARVEX.CFG", "/L"});
}

int Scenario::Run(const std::vector<std::string>& parameters) { return DoorMain(parameters); }

std::string Scenario::ScreenText() const {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row > 1) text += '\n';
    text += Row(row);
  }
  return text;
}

std::string Scenario::Row(int row) const { return TrimRight(ScreenRowText(row)); }

std::string Scenario::SentText() const {
  const std::string& sent = Sent();
  std::string text;
  std::size_t i = 0;
  while (i < sent.size()) {
    // Skips from ESC [ through the first letter: in "\x1b[5;10H" the scan stops at H and copying
    // goes on after it. An ESC without [ is kept as text. A sequence cut off at the end puts i
    // past the size, which ends the loop.
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[end]))) ++end;
      i = end + 1;
      continue;
    }
    text += sent[i++];
  }
  return text;
}

}  // namespace tarvex
