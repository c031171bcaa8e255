#include "browse/run_program.h"

#include <array>
#include <string_view>
#include <vector>

#include "console/convert.h"
#include "console/output.h"
#include "doorkit/keywait.h"
#include "doorkit/serial.h"
#include "doorkit/shell.h"
#include "line/line.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr int kNotFound = 2;

bool Qualifies(const std::string& candidate) {
  FileAttributes attributes;
  return TheFiles().Attributes(candidate, attributes) == 0 && !attributes.directory;
}

// The name as passed, then each PATH directory followed by the name. An empty PATH entry would
// name the root directory: the current directory it stands for on Linux was candidate 1.
std::string FindProgram(const std::string& program) {
  if (program.empty()) return "";
  if (FileExists(program)) return program;
  const std::string path = GetEnvironment("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    if (folder.back() != '/') folder += '/';
    if (Qualifies(folder + program)) return folder + program;
  }
  return "";
}

// DOS took a program as a batch file when ".BAT" stood anywhere in its text, in upper case
// only; a lower-case "send.bat" is a program of its own.
bool IsBatchFile(const std::string& program) { return program.find(".BAT") != std::string::npos; }

bool IsPosixShell(const std::string& interpreter) {
  static constexpr std::array<std::string_view, 11> kShells = {
      "sh", "bash", "dash", "ash", "ksh", "ksh93", "mksh", "pdksh", "zsh", "yash", "posh"};
  const std::string name = NameOf(interpreter);
  for (std::string_view shell : kShells)
    if (name == shell) return true;
  return false;
}

std::vector<std::string> SplitOnBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

// A batch file found without a folder is in the current directory; "./" keeps the shell's "."
// from looking for it along PATH.
std::string InCurrentDirectory(const std::string& program) {
  return program.find('/') == std::string::npos ? "./" + program : program;
}

// The interpreter's command tail "/C batch-file parameters", as words. A POSIX shell takes "-c"
// and a fixed script that runs the batch file with the other words as its arguments: they never
// pass through the shell's parser, so a ";", a quote or a "$(...)" in a catalogue path stays
// part of a file name. Any other interpreter gets the tail as it stands.
std::vector<std::string> BatchArguments(const std::string& interpreter, const std::string& tail) {
  std::vector<std::string> arguments = SplitOnBlanks(tail);
  if (IsPosixShell(interpreter)) {
    arguments[0] = "-c";
    arguments.insert(arguments.begin() + 1, ". \"$0\"");
  }
  return arguments;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::string& parameters,
                     const std::string& transferLog) {
  SetEnvironment("DSZLOG", transferLog);
  std::string found = FindProgram(program);
  std::vector<std::string> arguments;
  if (IsBatchFile(found)) {
    const std::string tail = "/C " + InCurrentDirectory(found) + " " + parameters;
    found = CommandInterpreter();
    arguments = BatchArguments(found, tail);
  } else {
    arguments = SplitOnBlanks(parameters);
  }
  RunResult result;
  if (found.empty()) {
    result.startError = kNotFound;
  } else {
    ComFlush();  // what the door wrote goes before what the program writes
    ProgramResult ran = ThePlatform().process->Run(found, arguments, ComLine());
    result.startError = ran.startError;
    result.exitCode = ran.startError == 0 ? ran.exitCode : 0;
    // A hang-up or an end signal stopped the program: the session ends here, before anything
    // reports on a transfer that was cut off.
    CheckSessionLine();
  }
  LocalColorRed();
  return result;
}

}  // namespace tarvex
