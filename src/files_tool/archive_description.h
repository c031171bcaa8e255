#pragma once
// The description a file brings along: FILE_ID.DIZ, or else DESC.SDI, at the top of an archive
// of any kind libarchive reads (ZIP, LHA, RAR, 7z, tar and more), or of an ARJ archive (named
// *.ARJ in any case) through the arj program and the platform's process runner.
#include <string>

#include "catalogue/description_text.h"

namespace tarvex {

// False when the file is no archive libarchive knows, or holds neither description file (its
// name matched without regard to case). A damaged archive is no archive; so is an ARJ when arj
// is not installed, fails, or takes longer than a minute, and a description member that is a
// symbolic link is not read.
bool ReadArchiveDescription(const std::string& path, DescriptionLines& lines);

}  // namespace tarvex
