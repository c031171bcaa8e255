#pragma once
// The catalogue page by page, seven two-line entries to a page, each page followed by the
// browse prompt. Owns the list view's state.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "catalogue/file_record.h"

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

// Which records a list of chosen files shows, from record 2 on: given count records lying one
// after another as a block of the catalogue holds them, the position of the first one chosen,
// or count when none is. A block at a time, so that the test runs in a loop of its own rather
// than through a call per record.
using RecordChoice = std::function<std::size_t(const RecordBytes* records, std::size_t count)>;
// The chosen records page by page, seven to a page and numbered 1 to 7 on every page, each page
// followed by the browse prompt, as ListFiles shows the whole catalogue. Nothing is shown, and
// the answer is false, when no record is chosen. Only the page shown is held: each page is
// found again by a scan from where it begins, so that a record another node changed shows as
// it is now.
bool ListChosenFiles(const RecordChoice& choose);
// One file's two-line entry from the record in CurrentRecord, numbered by the page offset.
void WriteListEntry();

// For tests.
void ResetListView();

}  // namespace tarvex
