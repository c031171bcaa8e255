#pragma once
// tarvex-files add and import: files from the disk into the catalogue, with the facts the
// door's Add Files takes (name, size, date) and the description from the archive or the list.
#include <ostream>
#include <string>
#include <vector>

#include "files_tool/archive_description.h"

namespace tarvex {

struct FileToAdd {
  std::string path;  // as it is to be stored: the door opens it from its own directory
  bool haveDescription = false;  // from a FILES.BBS; else the archive is asked
  DescriptionLines description;
};

struct AddResult {
  int added = 0;
  int refused = 0;
};

// Refuses, with one line each on errors, a path that is empty, longer than the record's 32
// characters, holds a blank or a control byte (a transfer program could not be given it), is
// no regular file on disk (a folder, a FIFO, a socket or a device, also behind a link, is never
// opened), or is already catalogued (a live record of the same path, a-z and A-Z
// alike) or given twice. The others are appended in one change, in the order given.
AddResult AddFiles(const std::vector<FileToAdd>& files, bool verbose, std::ostream& out,
                   std::ostream& errors);

// The files of a folder, in name order, without subfolders and hidden names; false (and a
// message) when it cannot be read. Whatever else lies there (a FIFO, a socket) is given on, for
// AddFiles to name and refuse.
bool FilesOfFolder(const std::string& folder, std::vector<FileToAdd>& files,
                   std::ostream& errors);

// The entries of a FILES.BBS list as files of the list's own folder, names found on disk
// without regard to case. An entry is refused with a message naming its line when its name is
// no plain name (ListNameProblem), its file is not there or is no regular file, or it is a link
// that leads out of the list's folder. A list that is no regular file is not opened.
bool FilesOfList(const std::string& listPath, std::vector<FileToAdd>& files, int& refused,
                 std::ostream& errors);

}  // namespace tarvex
