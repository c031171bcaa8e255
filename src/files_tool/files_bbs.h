#pragma once
// The classic FILES.BBS list of a file area: one file per line, its name first and its
// description after blanks, continuation lines indented, behind a "|" or "+", or both.
#include <string>
#include <vector>

#include "files_tool/archive_description.h"

namespace tarvex {

struct FilesBbsEntry {
  std::string name;     // as the list spells it
  int lineNumber = 0;   // of the list, for messages
  DescriptionLines description;
  bool truncated = false;  // the description did not fit into ten lines of 42
};

// Lines starting with "-", ";", "#" or "=" are comments or headers, as are empty ones; a
// download counter such as "[05]" before a description is dropped. A description longer than a
// line is wrapped at blanks into lines of 42 characters.
std::vector<FilesBbsEntry> ParseFilesBbs(const std::string& text);

}  // namespace tarvex
