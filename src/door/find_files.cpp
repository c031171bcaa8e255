#include "door/find_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "browse/file_list.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/find_records.h"
#include "catalogue/last_visits.h"
#include "console/line_input.h"
#include "console/output.h"
#include "door/menu_box.h"
#include "doorkit/console.h"
#include "doorkit/session.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

constexpr int kMostSearchText = 20;
constexpr int kDateLength = 8;
// Another node keeps the lock for a visit a few milliseconds; a longer holder (a pack) costs
// this visit rather than the BBS its line.
constexpr int kVisitLockWaitMs = 800;
// A line that says nothing was found stays this long before the menu comes back.
constexpr int kNothingFoundPauseMs = 1000;

void NothingFound(const std::string& line) {
  DoorSetColor(4, 0);
  PrintLine(line);
  DoorPause(kNothingFoundPauseMs);
}

// The date typed, or offered and taken; 0 for an empty answer (every file).
std::int32_t AskDate() {
  const std::string offered = LastVisitDate(DoorSession.userName);
  for (;;) {
    DoorSetColor(14, 0);
    Print("New Files Since (MM/DD/YY) : ");
    std::string answer = offered;
    InputAnswer(answer, kDateLength);
    if (answer.empty()) return 0;
    if (std::int32_t key = DateKey(answer)) return key;
    DoorSetColor(4, 0);
    PrintLine("Type The Date As MM/DD/YY");
  }
}

std::string KeyText(std::int32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", key / 100 % 100, key % 100,
                key / 10000 % 100);
  return text;
}

}  // namespace

bool FindChoicesOffered() { return GetEnvironment("TARVEX_FIND") == "1"; }

void SearchFiles() {
  AnnounceChoice("Search Files");
  DoorSetColor(14, 0);
  Print("Search For : ");
  std::string text;
  InputAnswer(text, kMostSearchText);
  if (text.empty()) return;
  const SearchText search = MakeSearchText(text);
  if (!ListChosenFiles([&search](const RecordBytes* records, std::size_t count) {
        return FirstHoldingText(records, count, search);
      }))
    NothingFound("No Files Match Your Search");
}

void NewFiles() {
  AnnounceChoice("New Files");
  const std::int32_t from = AskDate();
  const SearchText every = MakeSearchText("");
  const bool found = ListChosenFiles([from, &every](const RecordBytes* records, std::size_t count) {
    return from == 0 ? FirstHoldingText(records, count, every)
                     : FirstDatedFrom(records, count, from);
  });
  if (!found) NothingFound(from == 0 ? "No Files" : "No New Files Since " + KeyText(from));
}

std::string TodayText() {
  const CalendarDate today = TheClock().Today();
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", today.month % 100, today.day % 100,
                today.year % 100);
  return text;
}

int KeepLastVisit(const std::string& name) {
  // Sleeps plainly, also after an end signal (which cuts the door's own waits short), but not
  // for long: the session is over and the BBS waits for the line.
  const std::int64_t until = MonotonicMs() + kVisitLockWaitMs;
  SetCatalogueLockWait(CatalogueLockWait{[until](int milliseconds) {
    if (MonotonicMs() >= until) RunTimeError(EAGAIN);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }, nullptr});
  return RecordVisit(name, TodayText());
}

}  // namespace tarvex
