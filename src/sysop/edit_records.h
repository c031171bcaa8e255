#pragma once
// The record editor: the first record whose name contains the search text, every field and
// the delete mark changed in a form, written back by "Quit and Save", which asks for the
// catalogue to be packed at the end of the session.
#include <string>

namespace tarvex {

// Returns at once when nothing matches (an empty text matches nothing), else once the record
// is saved.
void EditRecords(const std::string& searchText);

}  // namespace tarvex
