#pragma once
// Adding one file to the catalogue: the path typed, its facts taken from the disk, the
// description from a FILE_ID.DIZ in a ZIP or ARJ archive or typed, a review with Save, Edit
// and Quit. Saving appends one record.
#include <string>

namespace tarvex {

void AddFiles();
// Shows "File Already Exists" (red, local screen) for every live record of that path (any
// case) and answers whether there was one.
bool CheckDuplicatePath(const std::string& typedPath);
// Runs PKUNZIP.EXE or ARJ.EXE for a ZIP or ARJ name to bring its FILE_ID.DIZ here.
void ExtractDescriptionFile();
// Fills the description from FILE_ID.DIZ in the current directory (its first 64 KiB) and
// deletes the file. False, with nothing shown or changed, when there is no FILE_ID.DIZ there
// that is a plain file: a symbolic or hard link, a FIFO or a device of that name is no
// description.
bool ReadDescriptionFile();
// [S]ave [E]dit or [Q]uit and a blank, no line end.
void ShowSaveEditQuit();

}  // namespace tarvex
