#pragma once
// Drives the browsing screens directly: a temporary directory with a catalogue, a caller on the
// fake line at 2,400 bits per second in plain mode (so that the bytes sent read as text, a form
// feed for every new page), one hour left, and the caller's keys scripted.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "browse/file_list.h"
#include "browse/marklist.h"
#include "catalogue/database.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "harness/exit_code.h"
#include "harness/scenario.h"
#include "platform/program_exit.h"
#include "screen/text_screen.h"

namespace tarvex {

// File n of a test catalogue: FILE01.ZIP ... with path /files/FILE01.ZIP.
inline FileRecord TestFile(int n, const std::string& size = "1000") {
  char name[16];
  std::snprintf(name, sizeof name, "FILE%02d.ZIP", n);
  FileRecord record;
  record.name = name;
  record.path = std::string("/files/") + name;
  record.size = size;
  record.date = "03/05/96";
  record.description[0] = "Description " + std::to_string(n);
  return record;
}

inline std::vector<FileRecord> TestFiles(int count, const std::string& size = "1000") {
  std::vector<FileRecord> files;
  for (int n = 1; n <= count; ++n) files.push_back(TestFile(n, size));
  return files;
}

// Keeps the local screen as it was at the first wait for a key.
class FirstScreenTerminal : public FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;
  bool taken = false;
  TextScreen screen;
  void Show(const TextScreen& shown) override {
    if (!taken) screen = shown;
    taken = true;
  }
};

class BrowseFixture : public ::testing::Test {
 protected:
  Scenario scenario;

  void SetUp() override {
    DoorSession.graphics = false;
    DoorSession.lineSpeed = 2400;
    DoorSession.minutesLeft = 60;
    MarkSessionStart();
    DoorSession.userName = "Test Caller";
    ResetMarkList();
    ResetListView();
    ComOpen(1);
    ScreenSetWindow(1, 1, 80, 23);
  }

  void Keys(const std::string& keys) { scenario.fakes.CallerTypes(keys); }

  // Runs the step to its end: -1 when it returned, otherwise the code the program ended with
  // (0 when the scripted keys ran out and the inactivity limit ended the session).
  int Run(const std::function<void()>& step) { return ExitCodeOf(step); }

  std::string Sent() const { return scenario.SentText(); }

  // The text sent for each new page, split at the form feeds of the page clears.
  std::vector<std::string> Pages() const {
    std::vector<std::string> pages;
    std::string text = Sent();
    std::size_t start = 0;
    for (std::size_t at = text.find('\f'); at != std::string::npos; at = text.find('\f', start)) {
      pages.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    pages.push_back(text.substr(start));
    return pages;
  }

  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  static int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
};

}  // namespace tarvex
