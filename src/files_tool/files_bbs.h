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

// Why a name a list gives cannot be a file of the list's own folder; empty when it can. A list
// comes with a CD or a file echo: a "/" or a backslash would reach into other folders
// ("../TARVEX.CFG"), a leading dot names the folder itself, its parent or a hidden file, and a
// control byte (below 32, or 127) has no place in a name a transfer program is given.
std::string ListNameProblem(const std::string& name);

}  // namespace tarvex
