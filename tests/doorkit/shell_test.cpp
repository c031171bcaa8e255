/*
 * Runs DoorShell() against the fakes and checks which interpreter starts, what sysop and caller
 * see, and what is put back afterwards. Each test works in a temporary current directory with a
 * caller on the line. Where a page is drawn first, its sent bytes are forgotten, so Sent() holds
 * only the shell's output. The fake process calls onRun in the middle of DoorShell(), and there
 * the tests copy the screen or disturb it. The last test reaches the shell through DoorChat()
 * instead.
 */
#include "doorkit/shell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "doorkit/chat.h"
#include "doorkit/sysop_fixture.h"
#include "harness/kit_ground.h"

namespace tarvex {
namespace {

constexpr const char* kDroppedText = "Your sysop has dropped to DOS.....";
constexpr const char* kTypeExitText = "Type EXIT to return to the door.....";

// Sets or unsets an environment variable for one test and puts it back afterwards.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied at once, because setenv() and unsetenv() may invalidate the pointer
    // from getenv(). An empty old_ means the variable did not exist, and the destructor then
    // removes it.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvironmentSetting() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ShellTest : public SysopTest {
 protected:
  // Table tests start each case with SetUp() again: the case before leaves its directory.
  void SetUp() override {
    SysopTest::SetUp();
    LeaveDirectory();
    // Must follow LeaveDirectory(): in a repeated SetUp() the current directory would otherwise
    // still be the last case's temporary one, and original_ would no longer name the real starting
    // point.
    original_ = std::filesystem::current_path();
    std::random_device random;
    directory_ = std::filesystem::temp_directory_path() /
                 ("tarvex-shell-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(directory_);
    std::filesystem::current_path(directory_);
  }

  void TearDown() override {
    LeaveDirectory();
    SysopTest::TearDown();
  }

  void LeaveDirectory() {
    // Makes a second call do nothing: table tests call TearDown() themselves and the framework
    // calls it once more. It also covers the first SetUp(), when original_ is still empty and
    // changing to it would throw.
    if (directory_.empty()) return;
    std::filesystem::current_path(original_);
    std::filesystem::remove_all(directory_);
    directory_.clear();
  }

  void DrawPageBeforeShell() {
    // The cursor ends at column 10 of row 18, after the nine characters of "Command? ", with the
    // colour left at brown on red. Later checks rely on this position.
    DoorWrite("\x1b[2J\x1b[0;1;36;40m\x1b[2;3HCatalogue\x1b[0;33;41m\x1b[18;1HCommand? ");
    DrawStatusLine(true);
    ForgetSent(*fakes);
  }

  std::filesystem::path directory_;

 private:
  std::filesystem::path original_;
};

TEST_F(ShellTest, RunsTheInterpreterTheEnvironmentNames) {
  struct Case {
    const char* name;
    std::optional<std::string> comspec, shell;
    std::string want;
  };
  const Case cases[] = {
      {"COMSPEC first", "/opt/dos/command", "/bin/bash", "/opt/dos/command"},
      {"SHELL without COMSPEC", std::nullopt, "/bin/zsh", "/bin/zsh"},
      {"an empty COMSPEC counts as unset", "", "/bin/zsh", "/bin/zsh"},
      {"neither: the POSIX shell", std::nullopt, std::nullopt, "/bin/sh"},
  };
  for (const Case& c : cases) {
    SetUp();
    EnvironmentSetting comspec("COMSPEC", c.comspec);
    EnvironmentSetting shell("SHELL", c.shell);
    CallerOnLine();
    DoorShell();
    ASSERT_EQ(fakes->process.runs.size(), 1u) << c.name;
    EXPECT_EQ(fakes->process.runs[0].program, c.want) << c.name;
    EXPECT_TRUE(fakes->process.runs[0].arguments.empty()) << c.name;
    TearDown();
  }
}

TEST_F(ShellTest, CallerIsToldWhileTheSysopGetsAClearScreen) {
  CallerOnLine();
  DrawPageBeforeShell();
  const std::string statusRow25 = ScreenRowText(25);
  std::string sentBeforeRun;
  TextScreen duringRun;
  // The copies are taken while the interpreter would be running, since DoorShell() changes the
  // screen again before it returns.
  fakes->process.onRun = [&](const RecordedRun&) {
    sentBeforeRun = Sent();
    duringRun = LocalScreen;
  };
  DoorShell();

  EXPECT_EQ(sentBeforeRun, "\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40m" +
                               std::string(kDroppedText) + "\x1b[0;37;40m\r\n\x1b[0;1;33;40m");
  EXPECT_EQ(RowOf(duringRun, 1), Padded(kTypeExitText));
  EXPECT_EQ(AttributesOf(duringRun, 1), std::string(kScreenColumns, '\x07'));
  for (int row = 2; row <= 23; ++row) EXPECT_EQ(RowOf(duringRun, row), Padded("")) << row;
  EXPECT_EQ(RowOf(duringRun, 25), statusRow25);
  EXPECT_EQ(duringRun.cursorRow, 2);
  EXPECT_EQ(duringRun.cursorColumn, 1);
}

TEST_F(ShellTest, BothScreensAndTheDirectoryComeBackAfterwards) {
  CallerOnLine();
  DrawPageBeforeShell();
  const TextScreen before = LocalScreen;
  std::filesystem::create_directory(directory_ / "elsewhere");
  fakes->process.onRun = [&](const RecordedRun&) {
    // What the interpreter does meanwhile: change directory, write over the screen, take time.
    std::filesystem::current_path(directory_ / "elsewhere");
    // Column 40 is overwritten in every row, the two status rows included, so a row that was not
    // repainted fails the checks below.
    for (int row = 1; row <= kScreenRows; ++row) ScreenSetCell(40, row, Cell{'#', 0x4F});
    fakes->clock.nowMs += 2 * 60000;
  };
  DoorShell();

  // equivalent() compares the directories themselves, because a temporary path that runs through a
  // symbolic link is spelled differently by current_path().
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), directory_));
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(ScreenRowText(row), RowOf(before, row)) << row;
    const int columns = row == 23 ? 78 : kScreenColumns;
    EXPECT_EQ(ScreenRowAttributes(row).substr(0, columns),
              AttributesOf(before, row).substr(0, columns))
        << row;
  }
  // The status rows come back with the minutes brought up to date.
  EXPECT_EQ(ScreenRowText(24).substr(65, 14), "Time On  :   2");
  EXPECT_EQ(ScreenRowText(25).substr(65, 14), "Time Left : 43");
  EXPECT_EQ(ScreenWhereX(), 10);
  EXPECT_EQ(ScreenWhereY(), 18);
  EXPECT_EQ(LocalScreen.attribute, before.attribute);

  // The page's own bytes were forgotten, so this view matches only if the shell sent the page
  // again. Below, cells[1][2] counts from 0: row 2, column 3, the C of Catalogue, whose bright
  // cyan on black is 0x0B.
  const TextScreen callerSees = CallerView(Sent());
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(RowOf(callerSees, row), RowOf(before, row)) << row;
  EXPECT_EQ(callerSees.cells[1][2].attribute, 0x0B);
  EXPECT_EQ(callerSees.cursorColumn, 10);
  EXPECT_EQ(callerSees.cursorRow, 18);
}

TEST_F(ShellTest, InterpreterThatCannotStartStillGivesTheScreenBack) {
  CallerOnLine();
  DrawPageBeforeShell();
  const TextScreen before = LocalScreen;
  fakes->process.results.push_back(ProgramResult{2, 0});
  EXPECT_EQ(ExitCodeOf([] { DoorShell(); }), -1);
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(ScreenRowText(row), RowOf(before, row));
}

TEST_F(ShellTest, DirectoryGoneAfterTheShellIsARunTimeError) {
  std::filesystem::create_directory(directory_ / "doomed");
  std::filesystem::current_path(directory_ / "doomed");
  fakes->process.onRun = [&](const RecordedRun&) {
    // The door's directory disappears while the interpreter runs, so going back to it fails with
    // ENOENT, and that error number becomes the exit code.
    std::filesystem::current_path(directory_);
    std::filesystem::remove(directory_ / "doomed");
  };
  EXPECT_EQ(ExitCodeOf([] { DoorShell(); }), ENOENT);
}

TEST_F(ShellTest, ShellFromInsideChatReturnsIntoChat) {
  struct Case {
    const char* name;
    bool ansi;
  };
  for (const Case& c : {Case{"split chat", true}, Case{"line chat", false}}) {
    SetUp();
    DoorSession.graphics = c.ansi;
    CallerOnLine();
    // All keys are queued beforehand, because DoorChat() does not return until the chat is over.
    // Their times put Alt-D between "hi" and "back", with Escape last.
    SysopTypes("hi", 4000);
    SysopPresses(kScanAltD, 4500);
    SysopTypes("back", 5000);
    SysopTypes("\x1b", 6000);
    DoorChat();

    ASSERT_EQ(fakes->process.runs.size(), 1u) << c.name;
    const std::string sent = Sent();
    const std::size_t dropped = sent.find(kDroppedText);
    ASSERT_NE(dropped, std::string::npos) << c.name;
    const std::size_t back = sent.find("back", dropped);
    EXPECT_NE(back, std::string::npos) << c.name;
    // The last clear-screen sequence comes from leaving the chat. Cutting the bytes there lets
    // CallerView() show the final chat screen instead of what replaced it.
    if (c.ansi) {
      // The chat screen, repainted after the shell, takes the typing on where it stopped.
      const std::string chat = sent.substr(0, sent.rfind("\x1b[2J"));
      const TextScreen view = CallerView(chat);
      EXPECT_EQ(RowOf(view, 1), Padded("hiback")) << c.name;
      EXPECT_EQ(RowOf(view, 11).substr(32, 13), "[ Chat Mode ]") << c.name;
    } else {
      EXPECT_LT(sent.find("Chat mode entered"), dropped) << c.name;
      EXPECT_LT(back, sent.find("Chat mode ended")) << c.name;
    }
    EXPECT_FALSE(DoorKit.chatActive) << c.name;
    TearDown();
  }
}

}  // namespace
}  // namespace tarvex
