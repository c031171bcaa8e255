#include "doorkit/dropfiles.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/textfile.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr std::size_t kMaxText = 255;

// How a line of a text drop file is taken.
enum class LineRead {
  Text,
  Number,
  NumberWhenPort,  // a number when comPort is set, otherwise a skipped line (DOOR.SYS line 2)
};

// What the line gives.
enum class LineEffect {
  PortFromFourthCharacter,  // "COM2:" -> comPort 2; no digit there -> 0
  LineSpeed,
  UserName,
  FirstName,
  LastName,  // userName <- first name + " " + last name
  SecurityLevel,
  MinutesLeft,
  SecondsLeft,  // minutesLeft <- seconds / 60, toward zero
  ComPort,
  Graphics,   // graphics <- (line == graphicsText), exact
  SpeedCode,  // WildCat's code for the connection speed
  NotKept,    // read as a number only to check it
};

struct LineRule {
  int line;
  LineRead read;
  LineEffect effect;
  const char* graphicsText = nullptr;
};

// Lines not named are skipped; lines after the last one named are never read.
constexpr std::array<LineRule, 7> kDoorSys{{
    {1, LineRead::Text, LineEffect::PortFromFourthCharacter},
    {2, LineRead::NumberWhenPort, LineEffect::LineSpeed},
    {4, LineRead::Number, LineEffect::NotKept},
    {10, LineRead::Text, LineEffect::UserName},
    {15, LineRead::Number, LineEffect::SecurityLevel},
    {19, LineRead::Number, LineEffect::MinutesLeft},
    {20, LineRead::Text, LineEffect::Graphics, "GR"},
}};

// The speed comes from line 5 whatever the port says.
constexpr std::array<LineRule, 7> kDorinfo1Def{{
    {4, LineRead::Text, LineEffect::PortFromFourthCharacter},
    {5, LineRead::Number, LineEffect::LineSpeed},  // "2400 BAUD,N,8,1" gives 2400
    {7, LineRead::Text, LineEffect::FirstName},
    {8, LineRead::Text, LineEffect::LastName},
    {10, LineRead::Text, LineEffect::Graphics, "1"},
    {11, LineRead::Number, LineEffect::SecurityLevel},
    {12, LineRead::Number, LineEffect::MinutesLeft},
}};

constexpr std::array<LineRule, 7> kCallinfoBbs{{
    {1, LineRead::Text, LineEffect::UserName},
    {2, LineRead::Text, LineEffect::SpeedCode},
    {4, LineRead::Number, LineEffect::SecurityLevel},
    {5, LineRead::Number, LineEffect::MinutesLeft},
    {6, LineRead::Text, LineEffect::Graphics, "COLOR"},
    {29, LineRead::Text, LineEffect::PortFromFourthCharacter},
    {35, LineRead::Number, LineEffect::NotKept},
}};

constexpr std::array<LineRule, 7> kSfdoorsDat{{
    {2, LineRead::Text, LineEffect::UserName},
    {5, LineRead::Number, LineEffect::LineSpeed},
    {6, LineRead::Number, LineEffect::ComPort},
    {7, LineRead::Number, LineEffect::MinutesLeft},
    {10, LineRead::Text, LineEffect::Graphics, "TRUE"},
    {11, LineRead::Number, LineEffect::SecurityLevel},
    {24, LineRead::Number, LineEffect::NotKept},
}};

// Line 3 is the caller's real name; line 2, the alias, is not used.
constexpr std::array<LineRule, 6> kChainTxt{{
    {3, LineRead::Text, LineEffect::UserName},
    {11, LineRead::Number, LineEffect::SecurityLevel},
    {14, LineRead::Text, LineEffect::Graphics, "1"},
    {16, LineRead::Number, LineEffect::SecondsLeft},
    {20, LineRead::Number, LineEffect::LineSpeed},
    {21, LineRead::Number, LineEffect::ComPort},
}};

constexpr std::array<LineRule, 7> kTribbsSys{{
    {2, LineRead::Text, LineEffect::UserName},
    {4, LineRead::Number, LineEffect::SecurityLevel},
    {6, LineRead::Text, LineEffect::Graphics, "Y"},
    {7, LineRead::Number, LineEffect::MinutesLeft},
    {11, LineRead::Number, LineEffect::NotKept},
    {12, LineRead::Number, LineEffect::ComPort},
    {13, LineRead::Number, LineEffect::LineSpeed},
}};

constexpr const char* kReadingFrom = "\xfe ERROR reading from file: ";

struct TextFormat {
  const char* keyword;
  const char* testName;  // the name as the reader spells it for the existence test
  const char* readName;  // and for reading; both are matched without regard to case
  const char* messageName;
  // The read-failure message is lead + path + messageName + end.
  const char* readFailureLead;
  const char* readFailureEnd;
  std::span<const LineRule> rules;
};

constexpr std::array<TextFormat, 6> kTextFormats{{
    {"GAP", "door.sys", "door.sys", "DOOR.SYS", "\xfe ERROR: Could not read from file: ", "",
     kDoorSys},
    {"RBBS", "dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", kReadingFrom, "", kDorinfo1Def},
    {"WC", "callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS", kReadingFrom, "!", kCallinfoBbs},
    {"SF", "sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT", kReadingFrom, "!", kSfdoorsDat},
    {"WWIV", "CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT", kReadingFrom, "!", kChainTxt},
    {"TRIBBS", "tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS", kReadingFrom, "!", kTribbsSys},
}};

// WildCat's speed codes; any other code leaves lineSpeed as it was.
struct SpeedCode {
  std::int32_t code;
  std::int32_t speed;
};
constexpr std::array<SpeedCode, 6> kWildcatSpeeds{{
    {0, 2400}, {1, 300}, {2, 1200}, {3, 9600}, {4, 19200}, {5, 0},
}};

// PCBOARD.SYS is one binary record; the caller's USERS record gives the security level.
constexpr std::size_t kPcboardRecordSize = 128;
constexpr std::size_t kPcboardGraphics = 11;
constexpr std::size_t kPcboardSpeed = 18;
constexpr std::size_t kPcboardSpeedSize = 5;
constexpr std::size_t kPcboardUserRecord = 23;  // 16-bit little-endian, counted from 1
constexpr std::size_t kPcboardName = 84;
constexpr std::size_t kPcboardNameSize = 25;
constexpr std::size_t kPcboardMinutes = 109;  // 16-bit signed little-endian
constexpr std::size_t kPcboardPort = 125;     // a digit character
constexpr std::size_t kUsersRecordSize = 400;
constexpr std::size_t kUsersSecurity = 107;

// The path as the messages have always shown it: dropPath with its letters a-z in capitals,
// then the name in capitals. Only the message is spelled so; the file is looked up as written.
std::string MessagePath(const char* messageName) {
  std::string path = DoorConfig.dropPath;
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return path + messageName;
}

// The file in dropPath, spelled as it is on disk when only its case differs.
std::string DropFilePath(const char* name) {
  return FindNameNoCase(TheFiles(), DoorConfig.dropPath + name);
}

[[noreturn]] void NotFound(const char* messageName) {
  FatalStartupError("\xfe ERROR: " + MessagePath(messageName) + " not found!");
}

[[noreturn]] void OpeningFailed(const char* messageName) {
  FatalStartupError("\xfe ERROR opening file:  " + MessagePath(messageName) + "!");
}

[[noreturn]] void ReadFailed(const TextFormat& format) {
  FatalStartupError(format.readFailureLead + MessagePath(format.messageName) +
                    format.readFailureEnd);
}

[[noreturn]] void ReadFailed(const char* messageName) {
  FatalStartupError(kReadingFrom + MessagePath(messageName) + "!");
}

bool Fits16(std::int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// A 16-bit field takes the number only when it fits: a number that does not is a damaged file.
bool Store16(std::int32_t value, std::int16_t& field) {
  if (!Fits16(value)) return false;
  field = std::int16_t(value);
  return true;
}

std::int16_t PortFromFourthCharacter(const std::string& line) {
  if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
  return std::int16_t(line[3] - '0');
}

void ApplySpeedCode(const std::string& line) {
  std::int32_t code = 0;  // a non-number counts as code 0
  ParseDecimal(line, code);
  for (const SpeedCode& entry : kWildcatSpeeds)
    if (entry.code == code) DoorSession.lineSpeed = entry.speed;
}

void ApplyText(const LineRule& rule, const std::string& line, std::string& firstName) {
  switch (rule.effect) {
    case LineEffect::PortFromFourthCharacter:
      DoorSession.comPort = PortFromFourthCharacter(line);
      break;
    case LineEffect::UserName:
      DoorSession.userName = line;
      break;
    case LineEffect::FirstName:
      firstName = line;
      break;
    case LineEffect::LastName:
      DoorSession.userName = (firstName + " " + line).substr(0, kMaxText);
      break;
    case LineEffect::Graphics:
      DoorSession.graphics = line == rule.graphicsText;
      break;
    case LineEffect::SpeedCode:
      ApplySpeedCode(line);
      break;
    default:
      break;
  }
}

// False when the number does not fit its field.
bool ApplyNumber(const LineRule& rule, std::int32_t value) {
  switch (rule.effect) {
    case LineEffect::LineSpeed:
      DoorSession.lineSpeed = value;
      return true;
    case LineEffect::SecurityLevel:
      return Store16(value, DoorSession.securityLevel);
    case LineEffect::MinutesLeft:
      return Store16(value, DoorSession.minutesLeft);
    case LineEffect::SecondsLeft:
      return Store16(value / 60, DoorSession.minutesLeft);
    case LineEffect::ComPort:
      return Store16(value, DoorSession.comPort);
    default:
      return true;
  }
}

// Walks the file by the rules; every conversion is applied as soon as its line is read (DOOR.SYS
// needs comPort before it decides about line 2). A number read passes over empty lines before
// it, so every later line shifts. False at the first line that cannot be read.
bool ReadLines(TextFile& file, std::span<const LineRule> rules) {
  std::string line;
  std::string firstName;
  int next = 1;
  for (const LineRule& rule : rules) {
    for (; next < rule.line; ++next) ReadTextLine(file, line);
    ++next;
    LineRead read = rule.read;
    if (read == LineRead::NumberWhenPort) {
      if (DoorSession.comPort == 0) {
        ReadTextLine(file, line);
        DoorSession.lineSpeed = 0;
        continue;
      }
      read = LineRead::Number;
    }
    if (read == LineRead::Text) {
      // A line the reader needs that is not there at all is a cut-off file.
      if (!ReadTextLine(file, line)) return false;
      ApplyText(rule, line, firstName);
    } else {
      std::int32_t value = 0;
      if (!ReadTextNumber(file, value) || !ApplyNumber(rule, value)) return false;
    }
  }
  return true;
}

void ReadTextFormat(const TextFormat& format) {
  if (!DropFileExists(DropFilePath(format.testName))) NotFound(format.messageName);
  TextFile file;
  int error = 0;
  if (!OpenTextFile(DropFilePath(format.readName), file, error)) {
    if (!file.opened) OpeningFailed(format.messageName);
    ReadFailed(format);
  }
  if (!ReadLines(file, format.rules)) ReadFailed(format);
}

enum class RecordRead { Done, OpenFailed, ReadFailed };

// One fixed record of a binary file, by its 0-based number; a negative number (the record
// "0" of a 1-based count) is a read failure once the file is open.
RecordRead ReadRecord(const std::string& path, std::int64_t index, std::uint8_t* record,
                      std::size_t size) {
  FileHandle handle;
  if (TheFiles().Open(path, OpenMode::Read, handle) != 0) return RecordRead::OpenFailed;
  std::size_t got = 0;
  int error = index < 0 ? EINVAL : TheFiles().Seek(handle, index * std::int64_t(size));
  if (error == 0) error = TheFiles().Read(handle, record, size, got);
  int closeError = TheFiles().Close(handle);
  if (error != 0 || closeError != 0 || got < size) return RecordRead::ReadFailed;
  return RecordRead::Done;
}

std::string TrimmedField(const std::uint8_t* record, std::size_t offset, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(record + offset), size);
  TrimSpaces(text);
  return text;
}

void ReadPcboard() {
  if (!DropFileExists(DropFilePath("pcboard.sys"))) NotFound("PCBOARD.SYS");
  if (!DropFileExists(DropFilePath("USERS"))) NotFound("USERS");

  std::array<std::uint8_t, kPcboardRecordSize> pcboard{};
  switch (ReadRecord(DropFilePath("pcboard.sys"), 0, pcboard.data(), pcboard.size())) {
    case RecordRead::OpenFailed: OpeningFailed("PCBOARD.SYS");
    case RecordRead::ReadFailed: ReadFailed("PCBOARD.SYS");
    case RecordRead::Done: break;
  }

  unsigned userRecord = pcboard[kPcboardUserRecord] | (pcboard[kPcboardUserRecord + 1] << 8);
  std::array<std::uint8_t, kUsersRecordSize> user{};
  switch (ReadRecord(DropFilePath("users"), std::int64_t(userRecord) - 1, user.data(),
                     user.size())) {
    case RecordRead::OpenFailed: OpeningFailed("USERS");
    case RecordRead::ReadFailed: ReadFailed("USERS");
    case RecordRead::Done: break;
  }

  // No check on the port: a blank gives -16, which opens no port.
  DoorSession.comPort = std::int16_t(pcboard[kPcboardPort] - '0');
  std::int32_t speed = 0;  // a non-number such as "Local" gives 0
  ParseDecimal(TrimmedField(pcboard.data(), kPcboardSpeed, kPcboardSpeedSize), speed);
  DoorSession.lineSpeed = speed;
  DoorSession.userName = TrimmedField(pcboard.data(), kPcboardName, kPcboardNameSize);
  DoorSession.graphics = pcboard[kPcboardGraphics] == 'Y';
  DoorSession.securityLevel = user[kUsersSecurity];
  DoorSession.minutesLeft =
      std::int16_t(std::uint16_t(pcboard[kPcboardMinutes] | (pcboard[kPcboardMinutes + 1] << 8)));
}

}  // namespace

bool DropFileExists(const std::string& path) {
  if (path.empty()) return false;
  FileAttributes attributes;
  return TheFiles().Attributes(path, attributes) == 0;
}

void TrimSpaces(std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool ReadDropFile(const std::string& keyword) {
  if (keyword == "PCB") {
    ReadPcboard();
    return true;
  }
  for (const TextFormat& format : kTextFormats) {
    if (keyword == format.keyword) {
      ReadTextFormat(format);
      return true;
    }
  }
  return false;
}

}  // namespace tarvex
