#pragma once
// Ground for the status-row, chat and shell tests: the kit ground (harness/kit_ground.h) with
// the status row reset, and a caller of 45 minutes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/text_screen.h"

namespace tarvex {

// An 80-column row of blanks with the texts at their columns.
inline std::string Laid(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row(kScreenColumns, ' ');
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  return row.substr(0, kScreenColumns);
}

class SysopTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kDeadlineMs = 30 * 60000;

  void SetUp() override {
    fakes = std::make_unique<FakePlatform>();
    SetUpKitGround(*fakes);
    ResetStatusLine();
    DoorSession.doorTitle = "Tarvex v1.0";
    DoorSession.securityLevel = 20;
    DoorSession.minutesLeft = 45;
    start = fakes->clock.nowMs;
    // A loop that outlives its script would wait on the virtual clock for ever.
    std::function<std::int64_t(const WaitSet&)> next = fakes->clock.nextEventMs;
    fakes->clock.nextEventMs = [this, next](const WaitSet& watched) {
      if (fakes->clock.nowMs - start > kDeadlineMs) throw std::runtime_error("ran past its script");
      return next(watched);
    };
  }

  void TearDown() override { TearDownKitGround(); }

  // Keys and caller bytes due some milliseconds after the start of the test.
  void SysopTypes(const std::string& text, std::int64_t afterMs) {
    fakes->terminal.Type(text, start + afterMs);
  }
  void SysopPresses(std::uint8_t scanCode, std::int64_t afterMs) {
    fakes->terminal.PressExtended(scanCode, start + afterMs);
  }
  void CallerTypes(const std::string& text, std::int64_t afterMs) {
    fakes->CallerTypes(text, start + afterMs);
  }

  const std::string& Sent() const {
    ComFlush();
    return fakes->lineState.sent;
  }
  std::int64_t Elapsed() const { return fakes->clock.nowMs - start; }

  // What an ANSI terminal shows after receiving these bytes: they are played through the local
  // interpreter onto a blank screen of the same window. The real local screen is put back.
  static TextScreen CallerView(const std::string& bytes) {
    const TextScreen local = LocalScreen;
    ResetScreen();
    ResetConsole();
    ScreenSetWindow(1, 1, kScreenColumns, 23);
    LocalWrite(bytes);
    TextScreen view = LocalScreen;
    LocalScreen = local;
    ResetConsole();
    return view;
  }

  static std::string RowOf(const TextScreen& screen, int row) {
    std::string text;
    for (const Cell& cell : screen.cells[row - 1]) text += char(cell.character);
    return text;
  }

  static std::string AttributesOf(const TextScreen& screen, int row) {
    std::string attributes;
    for (const Cell& cell : screen.cells[row - 1]) attributes += char(cell.attribute);
    return attributes;
  }

  // The text as a whole screen row.
  static std::string Padded(const std::string& text) {
    return text + std::string(kScreenColumns - text.size(), ' ');
  }

  std::unique_ptr<FakePlatform> fakes;
  std::int64_t start = 0;
};

}  // namespace tarvex
