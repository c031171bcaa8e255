/*
 * Marks live in a fixed array where an empty string is a free slot, so adding, finding and
 * removing are all front-to-back searches for a text.
 */
#include "browse/marklist.h"

#include <algorithm>

namespace tarvex {

MarkRecord MarkList;
BrowseCounters Counters;

bool IsMarked(const std::string& path) {
  if (path.empty()) return false;
  return std::find(MarkList.paths.begin(), MarkList.paths.end(), path) != MarkList.paths.end();
}

bool AnyMarked() {
  return std::any_of(MarkList.paths.begin(), MarkList.paths.end(),
                     [](const std::string& slot) { return !slot.empty(); });
}

bool AddMark(const std::string& path) {
  auto slot = std::find(MarkList.paths.begin(), MarkList.paths.end(), std::string());
  if (slot == MarkList.paths.end()) return false;
  *slot = path;
  return true;
}

bool RemoveMark(const std::string& path) {
  // Without this check an empty path would match the first free slot and count as a removal.
  if (path.empty()) return false;
  auto slot = std::find(MarkList.paths.begin(), MarkList.paths.end(), path);
  if (slot == MarkList.paths.end()) return false;
  slot->clear();
  return true;
}

// Looks at slot 20 alone: after all 20 fill and slot 3 is emptied, this stays true although
// AddMark has room again.
bool LastSlotTaken() { return !MarkList.paths.back().empty(); }

void ResetCounters() { Counters = BrowseCounters{}; }

void ClearMarkList() { MarkList = MarkRecord{}; }

void ResetMarkList() {
  ClearMarkList();
  ResetCounters();
}

}  // namespace tarvex
