#pragma once
// The files marked for download and the browsing counters. Owned by marklist.cpp.
#include <array>
#include <string>

namespace tarvex {

inline constexpr int kMarkSlots = 20;

struct MarkRecord {
  std::array<std::string, kMarkSlots> paths;  // "" is a free slot
  int count = 0;
};
extern MarkRecord MarkList;

// The browse mark counter and marked minutes; the download-entry counter and its totals.
struct BrowseCounters {
  int markCount = 0;
  double markedMinutes = 0;
  int entryCount = 0;
  double entryMinutes = 0;
  double entryBytes = 0;
};
extern BrowseCounters Counters;

void ResetCounters();
void ClearMarkList();
// For tests: empty list and counters.
void ResetMarkList();

}  // namespace tarvex
