#pragma once
// The catalogue page by page, seven two-line entries to a page, each page followed by the
// browse prompt. Owns the list view's state.
#include <cstdint>

namespace tarvex {

struct ListViewRecord {
  // Subtracted from recordNumber to give the shown number: 7 x (k - 1) while page k is shown.
  std::int32_t pageOffset = 0;
  // Set by the browse prompt's Stop; the list ends when the prompt returns with it set.
  std::int16_t stopRequest = 0;
};
extern ListViewRecord ListView;

// From the View choice of the menus; returns when the caller stops or goes past the last page.
void ListFiles();
// One file's two-line entry from the record in CurrentRecord, numbered by the page offset.
void WriteListEntry();

// For tests.
void ResetListView();

}  // namespace tarvex
