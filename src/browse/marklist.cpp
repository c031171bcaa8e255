#include "browse/marklist.h"

namespace tarvex {

MarkRecord MarkList;
BrowseCounters Counters;

void ResetCounters() { Counters = BrowseCounters{}; }

void ClearMarkList() { MarkList = MarkRecord{}; }

void ResetMarkList() {
  ClearMarkList();
  ResetCounters();
}

}  // namespace tarvex
