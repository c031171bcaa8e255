#pragma once
// A private folder for what an outside program unpacks: made fresh under TMPDIR (or /tmp),
// readable by its owner only, and removed with everything in it afterwards.
#include <string>

namespace tarvex {

// 0 and the folder's path (without a final "/"), or the errno of the failure.
int MakeWorkFolder(std::string& path);
// Removes the folder, its entries and their subfolders; never follows a symbolic link.
void RemoveWorkFolder(const std::string& path);

}  // namespace tarvex
