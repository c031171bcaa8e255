#pragma once
// A fresh temporary directory as the current directory, the fakes installed and the kit's
// records reset: the ground for the start-up and drop-file tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "platform/program_exit.h"
#include "screen/text_screen.h"

namespace tarvex {

class StartupKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = std::filesystem::current_path();
    std::random_device random;
    directory_ = std::filesystem::temp_directory_path() /
                 ("tarvex-kit-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
    ResetSession();
    ResetScreen();
    ResetSerial();
    ResetConsole();
    fakes.Install();
  }

  void TearDown() override {
    ResetSerial();
    std::filesystem::current_path(original_);
    std::filesystem::remove_all(directory_);
  }

  // The temporary directory with a final "/", as a drop path.
  std::string Folder() const { return directory_.string() + "/"; }
  // The same folder as the fatal messages spell it: letters a-z in capitals.
  std::string MessageFolder() const {
    std::string folder = Folder();
    for (char& c : folder)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return folder;
  }

  void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary);
    out << content;
  }

  static std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(TARVEX_FIXTURES) + "/dropfiles/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Lines ended by CR LF, as a BBS writes them.
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  // The lines of a fixture (CR LF ended).
  static std::vector<std::string> FixtureLines(const std::string& name) {
    std::vector<std::string> lines;
    std::string content = Fixture(name);
    std::size_t start = 0;
    for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(content.substr(start, end - start));
    return lines;
  }

  // Runs the action; the exit code when it ended the program, -1 when it returned.
  template <class Action>
  static int ExitCode(Action action) {
    try {
      action();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  // A fatal start-up line as the sysop sees it.
  static std::string FatalLine(const std::string& message) { return "\x07\x07" + message + "\n"; }

  const std::string& Output() const { return fakes.terminal.plainOutput; }

  FakePlatform fakes;

 private:
  std::filesystem::path original_;
  std::filesystem::path directory_;
};

}  // namespace tarvex
