#include "doorkit/dropfiles.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/text.h"
#include "doorkit/textfile.h"
#include "line/line.h"
#include "platform/platform.h"

namespace tarvex {

namespace {


// How a line of a text drop file is taken.
enum class LineRead {
  Text,
  Number,
  NumberWhenRemote,  // a number on a remote session, otherwise a skipped line (DOOR.SYS line 2)
  // A number when the comm type gives the caller's line by its handle, otherwise a skipped line
  // (DOOR32.SYS line 2).
  NumberWhenHandle,
  WholeOfDecimal,  // a number that may carry a fraction ("3540.00"): the whole part is taken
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
  CommType,   // DOOR32.SYS: 0 local, 1 serial, 2 telnet; anything else is a damaged file
  CommHandle,   // DOOR32.SYS: the descriptor of the caller's line
  RemoteSpeed,  // lineSpeed on a remote session, 0 on a local one
  AliasWhenNoName,  // userName <- the alias when the real name before it was empty
  Emulation,        // graphics <- ANSI for 1 (ANSI), 2 (Avatar), 3 (RIP) and 4 (all)
};

struct LineRule {
  int line;
  LineRead read;
  LineEffect effect;
  // Graphics: the line texts that mean ANSI, each compared exactly.
  std::array<const char*, 2> ansiTexts{};
  // A number line: a word that stands for 0, matched without regard to case.
  const char* zeroWord = nullptr;
};

// Lines not named are skipped; lines after the last one named are never read.
constexpr std::array<LineRule, 7> kDoorSys{{
    {1, LineRead::Text, LineEffect::PortFromFourthCharacter},
    {2, LineRead::NumberWhenRemote, LineEffect::LineSpeed},
    {4, LineRead::Number, LineEffect::NotKept},
    {10, LineRead::Text, LineEffect::UserName},
    {15, LineRead::Number, LineEffect::SecurityLevel},
    {19, LineRead::Number, LineEffect::MinutesLeft},
    {20, LineRead::Text, LineEffect::Graphics, {"GR"}},
}};

// The speed comes from line 5 whatever the port says.
constexpr std::array<LineRule, 7> kDorinfo1Def{{
    {4, LineRead::Text, LineEffect::PortFromFourthCharacter},
    {5, LineRead::Number, LineEffect::LineSpeed},  // "2400 BAUD,N,8,1" gives 2400
    {7, LineRead::Text, LineEffect::FirstName},
    {8, LineRead::Text, LineEffect::LastName},
    {10, LineRead::Text, LineEffect::Graphics, {"1", "2"}},  // 2 is RBBS's ANSI colour
    {11, LineRead::Number, LineEffect::SecurityLevel},
    {12, LineRead::Number, LineEffect::MinutesLeft},
}};

constexpr std::array<LineRule, 7> kCallinfoBbs{{
    {1, LineRead::Text, LineEffect::UserName},
    {2, LineRead::Text, LineEffect::SpeedCode},
    {4, LineRead::Number, LineEffect::SecurityLevel},
    {5, LineRead::Number, LineEffect::MinutesLeft},
    {6, LineRead::Text, LineEffect::Graphics, {"COLOR"}},
    {29, LineRead::Text, LineEffect::PortFromFourthCharacter},
    {35, LineRead::Number, LineEffect::NotKept},
}};

constexpr std::array<LineRule, 7> kSfdoorsDat{{
    {2, LineRead::Text, LineEffect::UserName},
    {5, LineRead::Number, LineEffect::LineSpeed},
    {6, LineRead::Number, LineEffect::ComPort},
    {7, LineRead::Number, LineEffect::MinutesLeft},
    {10, LineRead::Text, LineEffect::Graphics, {"TRUE"}},
    {11, LineRead::Number, LineEffect::SecurityLevel},
    {24, LineRead::Number, LineEffect::NotKept},
}};

// Line 3 is the caller's real name; line 2, the alias, is not used. WWIV writes the seconds
// with two decimals, and WWIV and Mystic write KB in place of the speed for a local session.
constexpr std::array<LineRule, 6> kChainTxt{{
    {3, LineRead::Text, LineEffect::UserName},
    {11, LineRead::Number, LineEffect::SecurityLevel},
    {14, LineRead::Text, LineEffect::Graphics, {"1"}},
    {16, LineRead::WholeOfDecimal, LineEffect::SecondsLeft},
    {20, LineRead::Number, LineEffect::LineSpeed, {}, "KB"},
    {21, LineRead::Number, LineEffect::ComPort},
}};

constexpr std::array<LineRule, 7> kTribbsSys{{
    {2, LineRead::Text, LineEffect::UserName},
    {4, LineRead::Number, LineEffect::SecurityLevel},
    {6, LineRead::Text, LineEffect::Graphics, {"Y"}},
    {7, LineRead::Number, LineEffect::MinutesLeft},
    {11, LineRead::Number, LineEffect::NotKept},
    {12, LineRead::Number, LineEffect::ComPort},
    {13, LineRead::Number, LineEffect::LineSpeed},
}};

// The drop file of today's BBSes for doors on the caller's own connection. The handle is an
// inherited descriptor (a socket for telnet); comm type 0, or a handle of -1, is the line the
// sysop names for COM1 when there is one. Lines 4 (the BBS), 5 (the caller's record) and 11
// (the node) are not needed. Line 6 is the real name, as CHAIN.TXT's; a BBS that keeps only
// handles leaves it empty, and then the alias of line 7 stands for the caller.
constexpr std::array<LineRule, 8> kDoor32Sys{{
    {1, LineRead::Number, LineEffect::CommType},
    {2, LineRead::NumberWhenHandle, LineEffect::CommHandle},
    {3, LineRead::Number, LineEffect::RemoteSpeed},
    {6, LineRead::Text, LineEffect::UserName},
    {7, LineRead::Text, LineEffect::AliasWhenNoName},
    {8, LineRead::Number, LineEffect::SecurityLevel},
    {9, LineRead::Number, LineEffect::MinutesLeft},
    {10, LineRead::Number, LineEffect::Emulation},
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
  // When the file is missing: the name a BBS gives it on another node, '?' standing for the
  // node (one character); the one file of that name is read in its place.
  const char* otherNodeName = nullptr;
};

constexpr std::array<TextFormat, 7> kTextFormats{{
    {"GAP", "door.sys", "door.sys", "DOOR.SYS", "\xfe ERROR: Could not read from file: ", "",
     kDoorSys},
    {"RBBS", "dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", kReadingFrom, "", kDorinfo1Def,
     "dorinfo?.def"},
    {"WC", "callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS", kReadingFrom, "!", kCallinfoBbs},
    {"SF", "sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT", kReadingFrom, "!", kSfdoorsDat},
    {"WWIV", "CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT", kReadingFrom, "!", kChainTxt},
    {"TRIBBS", "tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS", kReadingFrom, "!", kTribbsSys},
    {"DOOR32", "DOOR32.SYS", "DOOR32.SYS", "DOOR32.SYS", kReadingFrom, "!", kDoor32Sys},
}};

// WildCat's speed codes; Synchronet adds 6 for 38400. Any other code leaves lineSpeed as it
// was, unless the file names a port (see kUnknownCodeSpeed).
struct SpeedCode {
  std::int32_t code;
  std::int32_t speed;
};
constexpr std::array<SpeedCode, 7> kWildcatSpeeds{{
    {0, 2400}, {1, 300}, {2, 1200}, {3, 9600}, {4, 19200}, {5, 0}, {6, 38400},
}};
// Synchronet writes 7 for any rate beyond the table. A caller on a port is remote whatever the
// code, and the speed only feeds the transfer estimates.
constexpr std::int32_t kUnknownCodeSpeed = 38400;
// A telnet BBS may write 0 for the speed of a caller who has none; the session is remote all
// the same, and the speed only feeds the transfer estimates.
constexpr std::int32_t kRemoteWithoutSpeed = 38400;

constexpr std::int32_t kCommLocal = 0;
constexpr std::int32_t kCommTelnet = 2;
// The port of a DOOR32.SYS caller whose line the sysop names (TARVEX_COM1).
constexpr int kDoor32Port = 1;

// PCBOARD.SYS is one binary record; the caller's USERS record gives the security level.
constexpr std::size_t kPcboardRecordSize = 128;
constexpr std::size_t kPcboardGraphics = 11;
// The rate between computer and modem; today's writers put the caller's rate there.
constexpr std::size_t kPcboardPortSpeed = 13;
constexpr std::size_t kPcboardSpeed = 18;
constexpr std::size_t kPcboardSpeedSize = 5;
constexpr std::size_t kPcboardUserRecord = 23;  // 16-bit little-endian, counted from 1
constexpr std::size_t kPcboardName = 84;
constexpr std::size_t kPcboardNameSize = 25;
constexpr std::size_t kPcboardMinutes = 109;  // 16-bit signed little-endian
constexpr std::size_t kPcboardPort = 125;     // a digit character
constexpr std::size_t kUsersRecordSize = 400;
constexpr std::size_t kUsersSecurity = 107;
// PCBoard 15's door user record, which Synchronet writes in place of USERS: a 40-byte header,
// then the fixed record with the security level at its offset 105.
constexpr std::size_t kUsersSysSecurity = 145;  // 16-bit little-endian

// What one walk through a text file carries from line to line.
struct ReadState {
  std::string firstName;
  bool speedCodeUnknown = false;
  bool remote = false;  // a port or a comm type that is not local
  bool byHandle = false;  // DOOR32.SYS: the comm type gives the line by its handle
};

// Letters a-z in capitals, nothing else changed.
std::string Capitals(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// The path as the messages have always shown it: dropPath with its letters a-z in capitals,
// then the name in capitals. Only the message is spelled so; the file is looked up as written.
std::string MessagePath(const std::string& messageName) {
  return Capitals(DoorConfig.dropPath) + messageName;
}

// The file in dropPath, spelled as it is on disk when only its case differs.
std::string DropFilePath(const char* name) {
  return FindNameNoCase(TheFiles(), DoorConfig.dropPath + name);
}

[[noreturn]] void NotFound(const std::string& messageName) {
  FatalStartupError("\xfe ERROR: " + MessagePath(messageName) + " not found!");
}

[[noreturn]] void OpeningFailed(const std::string& messageName) {
  FatalStartupError("\xfe ERROR opening file:  " + MessagePath(messageName) + "!");
}

[[noreturn]] void ReadFailed(const TextFormat& format, const std::string& messageName) {
  FatalStartupError(format.readFailureLead + MessagePath(messageName) + format.readFailureEnd);
}

[[noreturn]] void ReadFailed(const std::string& messageName) {
  FatalStartupError(kReadingFrom + MessagePath(messageName) + "!");
}

// A number too wide for its 16-bit field takes the field's nearest end: a level of 70000 stays
// a high level and 40000 minutes stay plenty, where the field's width would make nonsense.
std::int16_t Clamp16(std::int32_t value) {
  return std::int16_t(std::clamp<std::int32_t>(value, INT16_MIN, INT16_MAX));
}

bool EqualNoCase(const std::string& text, const char* word) {
  return Capitals(text) == Capitals(word);
}

// The drop file's name goes to the caller's terminal and the sysop's screen: a control byte
// there (an ESC above all) would act instead of being shown, so each shows as a blank.
std::string BlankControlBytes(std::string name) {
  for (char& c : name)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
  return name;
}

std::int16_t PortFromFourthCharacter(const std::string& line) {
  if (line.size() < 4 || line[3] < '0' || line[3] > '9') return 0;
  return std::int16_t(line[3] - '0');
}

void ApplySpeedCode(const std::string& line, ReadState& state) {
  std::int32_t code = 0;  // a non-number counts as code 0
  ParseDecimal(line, code);
  for (const SpeedCode& entry : kWildcatSpeeds) {
    if (entry.code == code) {
      DoorSession.lineSpeed = entry.speed;
      return;
    }
  }
  state.speedCodeUnknown = true;  // settled once the port is known
}

bool IsAnsiText(const LineRule& rule, const std::string& line) {
  for (const char* text : rule.ansiTexts)
    if (text != nullptr && line == text) return true;
  return false;
}

void ApplyText(const LineRule& rule, const std::string& line, ReadState& state) {
  switch (rule.effect) {
    case LineEffect::PortFromFourthCharacter:
      DoorSession.comPort = PortFromFourthCharacter(line);
      state.remote = DoorSession.comPort != 0;
      if (state.speedCodeUnknown && DoorSession.comPort != 0)
        DoorSession.lineSpeed = kUnknownCodeSpeed;
      break;
    case LineEffect::UserName:
      DoorSession.userName = BlankControlBytes(line);
      break;
    case LineEffect::AliasWhenNoName:
      if (DoorSession.userName.find_first_not_of(' ') == std::string::npos)
        DoorSession.userName = BlankControlBytes(line);
      break;
    case LineEffect::FirstName:
      state.firstName = line;
      break;
    case LineEffect::LastName:
      DoorSession.userName = BlankControlBytes(CappedText(state.firstName + " " + line));
      break;
    case LineEffect::Graphics:
      DoorSession.graphics = IsAnsiText(rule, line);
      break;
    case LineEffect::SpeedCode:
      ApplySpeedCode(line, state);
      break;
    default:
      break;
  }
}

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The token as the rule reads it; false when it is no number of that kind.
bool NumberValue(const LineRule& rule, const std::string& token, std::int32_t& value) {
  if (rule.zeroWord != nullptr && EqualNoCase(token, rule.zeroWord)) {
    value = 0;
    return true;
  }
  if (rule.read != LineRead::WholeOfDecimal) return ParseDecimal(token, value);
  std::size_t point = token.find('.');
  if (point == std::string::npos) return ParseDecimal(token, value);
  return AllDigits(token.substr(point + 1)) && ParseDecimal(token.substr(0, point), value);
}

// False when the value is no value of its line at all.
bool ApplyNumber(const LineRule& rule, std::int32_t value, ReadState& state) {
  switch (rule.effect) {
    case LineEffect::CommType:
      if (value < kCommLocal || value > kCommTelnet) return false;
      state.byHandle = value != kCommLocal;
      // A BBS that hands the caller over on its own standard I/O or socket relay writes comm
      // type 0 for a caller who is there: a line the sysop names makes the caller remote.
      state.remote = state.byHandle || LineNamed(kDoor32Port);
      if (!state.byHandle && state.remote) DoorSession.comPort = kDoor32Port;
      DoorSession.telnet = state.byHandle && TelnetWanted(value == kCommTelnet);
      break;
    case LineEffect::CommHandle:
      // A BBS that cannot pass its socket writes -1; the line the sysop names is then the
      // caller's, with its own telnet setting. Without one the handle, as any that is no
      // descriptor, gets the line's error at start.
      if (value < 0 && LineNamed(kDoor32Port)) {
        DoorSession.comPort = kDoor32Port;
        DoorSession.telnet = false;
        break;
      }
      DoorSession.lineByHandle = true;
      DoorSession.lineHandle = value;
      break;
    case LineEffect::RemoteSpeed:
      DoorSession.lineSpeed = !state.remote ? 0 : value > 0 ? value : kRemoteWithoutSpeed;
      break;
    case LineEffect::Emulation:
      DoorSession.graphics = value >= 1;
      break;
    case LineEffect::LineSpeed:
      DoorSession.lineSpeed = value;
      break;
    case LineEffect::SecurityLevel:
      DoorSession.securityLevel = Clamp16(value);
      break;
    case LineEffect::MinutesLeft:
      DoorSession.minutesLeft = Clamp16(value);
      break;
    case LineEffect::SecondsLeft:
      DoorSession.minutesLeft = Clamp16(value / 60);
      break;
    case LineEffect::ComPort:
      DoorSession.comPort = Clamp16(value);
      break;
    default:
      break;
  }
  return true;
}

// Walks the file by the rules; every conversion is applied as soon as its line is read (DOOR.SYS
// needs comPort before it decides about line 2). A number read passes over empty lines before
// it, so every later line shifts. False at the first line that cannot be read.
bool ReadLines(TextFile& file, std::span<const LineRule> rules) {
  std::string line;
  ReadState state;
  int next = 1;
  for (const LineRule& rule : rules) {
    for (; next < rule.line; ++next) ReadTextLine(file, line);
    ++next;
    LineRead read = rule.read;
    if (read == LineRead::NumberWhenRemote || read == LineRead::NumberWhenHandle) {
      if (read == LineRead::NumberWhenRemote ? !state.remote : !state.byHandle) {
        ReadTextLine(file, line);
        if (rule.effect == LineEffect::LineSpeed) DoorSession.lineSpeed = 0;
        continue;
      }
    }
    if (read == LineRead::Text) {
      // A line the reader needs that is not there at all is a cut-off file.
      if (!ReadTextLine(file, line)) return false;
      ApplyText(rule, line, state);
    } else {
      std::int32_t value = 0;
      if (!ReadTextToken(file, line) || !NumberValue(rule, line, value)) return false;
      if (!ApplyNumber(rule, value, state)) return false;
    }
  }
  return true;
}

bool MatchesNoCase(const std::string& name, const char* pattern) {
  std::string wanted = Capitals(pattern);
  std::string text = Capitals(name);
  if (text.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (wanted[i] != '?' && wanted[i] != text[i]) return false;
  return true;
}

// The one name in dropPath that matches the pattern; "" when there is none or more than one.
std::string OnlyMatchingName(const char* pattern) {
  std::vector<std::string> names;
  if (TheFiles().ListDirectory(DoorConfig.dropPath, names) != 0) return "";
  std::string found;
  int count = 0;
  for (const std::string& name : names) {
    if (MatchesNoCase(name, pattern)) {
      found = name;
      ++count;
    }
  }
  return count == 1 ? found : "";
}

void ReadTextFormat(const TextFormat& format) {
  // Most formats test for the file they read: the folder is then looked through once.
  std::string testPath = DropFilePath(format.testName);
  std::string readPath = std::strcmp(format.readName, format.testName) == 0
                             ? testPath
                             : DropFilePath(format.readName);
  std::string messageName = format.messageName;
  bool there = DropFileExists(testPath);
  if (!there && format.otherNodeName != nullptr) {
    std::string other = OnlyMatchingName(format.otherNodeName);
    if (!other.empty()) {
      testPath = readPath = DoorConfig.dropPath + other;
      messageName = Capitals(other);
      there = DropFileExists(testPath);
    }
  }
  if (!there) NotFound(format.messageName);
  DoorSession.dropFile = readPath;
  TextFile file;
  int error = 0;
  if (!OpenTextFile(readPath, file, error)) {
    if (!file.opened) OpeningFailed(messageName);
    ReadFailed(format, messageName);
  }
  if (!ReadLines(file, format.rules)) ReadFailed(format, messageName);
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

// The level from USERS.SYS; 0 (a caller, never the sysop) when it is missing or too short.
std::int16_t UsersSysLevel() {
  std::array<std::uint8_t, kUsersSysSecurity + 2> head{};
  if (ReadRecord(DropFilePath("USERS.SYS"), 0, head.data(), head.size()) != RecordRead::Done)
    return 0;
  return Clamp16(head[kUsersSysSecurity] | (head[kUsersSysSecurity + 1] << 8));
}

// The level from the caller's record in USERS, or the reader's failure.
std::int16_t UsersLevel(unsigned userRecord) {
  std::array<std::uint8_t, kUsersRecordSize> user{};
  switch (ReadRecord(DropFilePath("users"), std::int64_t(userRecord) - 1, user.data(),
                     user.size())) {
    case RecordRead::OpenFailed: OpeningFailed("USERS");
    case RecordRead::ReadFailed: ReadFailed("USERS");
    case RecordRead::Done: break;
  }
  return user[kUsersSecurity];
}

void ReadPcboard() {
  if (!DropFileExists(DropFilePath("pcboard.sys"))) NotFound("PCBOARD.SYS");
  // WWIV writes PCBOARD.SYS alone, Synchronet with USERS.SYS. The exact-name match never takes
  // USERS.SYS for USERS.
  const bool usersThere = DropFileExists(DropFilePath("USERS"));

  std::array<std::uint8_t, kPcboardRecordSize> pcboard{};
  switch (ReadRecord(DropFilePath("pcboard.sys"), 0, pcboard.data(), pcboard.size())) {
    case RecordRead::OpenFailed: OpeningFailed("PCBOARD.SYS");
    case RecordRead::ReadFailed: ReadFailed("PCBOARD.SYS");
    case RecordRead::Done: break;
  }

  unsigned userRecord = pcboard[kPcboardUserRecord] | (pcboard[kPcboardUserRecord + 1] << 8);
  const std::int16_t level = usersThere ? UsersLevel(userRecord) : UsersSysLevel();

  // No check on the port: a blank gives -16, which opens no port.
  DoorSession.comPort = std::int16_t(pcboard[kPcboardPort] - '0');
  DoorSession.dropFile = DropFilePath("pcboard.sys");
  std::int32_t speed = 0;
  if (!ParseDecimal(TrimmedField(pcboard.data(), kPcboardSpeed, kPcboardSpeedSize), speed)) {
    // No number at 18: a word (Local, or Synchronet's "Telne") or digits cut by a NUL (WWIV's
    // "3840"). Today's writers give the caller's rate at 13 then; a caller on a port 1-4 with
    // a rate there is remote, anyone else local.
    std::int32_t rate = 0;
    const bool onPort = DoorSession.comPort >= 1 && DoorSession.comPort <= 4;
    if (ParseDecimal(TrimmedField(pcboard.data(), kPcboardPortSpeed, kPcboardSpeedSize), rate) &&
        rate > 0 && onPort)
      speed = rate;
  }
  DoorSession.lineSpeed = speed;
  DoorSession.userName =
      BlankControlBytes(TrimmedField(pcboard.data(), kPcboardName, kPcboardNameSize));
  DoorSession.graphics = pcboard[kPcboardGraphics] == 'Y';
  DoorSession.securityLevel = level;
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
