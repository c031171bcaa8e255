#pragma once
// The description a file brings along: FILE_ID.DIZ, or else DESC.SDI, at the top of an archive
// of any kind libarchive reads (ZIP, LHA, RAR, 7z, tar and more), or of an ARJ archive (named
// *.ARJ in any case) printed by the arj program through the platform's process runner. The
// member is read as a stream, at most 64 KiB of it; nothing of the archive is written to disk.
#include <string>

#include "catalogue/description_text.h"

namespace tarvex {

// The member's bytes, at most 64 KiB. False when the file is no archive libarchive knows, or
// holds neither description file at its top (its name matched without regard to case), or the
// first member of that name is no plain file (a hard or symbolic link, a device, a FIFO, a
// folder). A damaged archive is no archive; so is an ARJ when arj is not installed, fails,
// prints what its headers do not promise, or takes longer than a minute.
bool ReadArchiveDescriptionText(const std::string& path, std::string& text);

// The same text as the ten lines of a description.
bool ReadArchiveDescription(const std::string& path, DescriptionLines& lines);

}  // namespace tarvex
