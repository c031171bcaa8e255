#pragma once
// The files marked for download and the browsing counters. Owned by marklist.cpp.
#include <array>
#include <cstdint>
#include <string>

namespace tarvex {

inline constexpr int kMarkSlots = 20;

// Slot k of the list is paths[k - 1]; "" is a free slot. Slots fill from the first free one
// and holes stay until a later entry fills them.
struct MarkRecord {
  std::array<std::string, kMarkSlots> paths;
};
extern MarkRecord MarkList;

struct BrowseCounters {
  // The browse mark counter: Mark requests since it was last 0. The request that brings it to 1
  // starts markedMinutes afresh.
  std::int16_t markCount = 0;
  // Whole minutes of the files of those requests, less the refused ones.
  double markedMinutes = 0;
  // The download entry counter: the number in the " File # " prompt. At 1 the entry totals
  // start afresh.
  std::int16_t entryCount = 0;
  // Bytes and whole minutes of the files accepted since the entry counter was 1.
  double entryBytes = 0;
  double entryMinutes = 0;
  // The path the download-entry prompt accepted, or "" when it accepted none.
  std::string pendingEntry;
};
extern BrowseCounters Counters;

// True when path is the text of one of the slots. An empty path is never marked: "" is a free
// slot, not a mark.
bool IsMarked(const std::string& path);
// True when at least one slot holds a path.
bool AnyMarked();
// Stores path in the first free slot; false when all 20 are taken.
bool AddMark(const std::string& path);
// Empties the first slot holding path; false when none does.
bool RemoveMark(const std::string& path);
bool LastSlotTaken();

void ResetCounters();
void ClearMarkList();
// For tests: empty list and counters.
void ResetMarkList();

}  // namespace tarvex
