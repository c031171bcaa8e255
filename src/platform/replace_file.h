#pragma once
// Replacing a small file whole or not at all, for files a sysop keeps and hand-edits
// (TARVEX.CFG): the new contents go to a work file in the same folder, are flushed to the disk
// and then renamed over the old file in one step.
#include <string>

namespace tarvex {

// Answers 0, or the errno of the failure (kShortWrite when the disk took fewer bytes than
// given); after a failure the old file is as it was and no work file is left behind.
// An existing file keeps its permission bits (and its owner, where the user may give it). A file
// the sysop made read-only is never replaced: one without any write permission bit (chmod a-w,
// which holds even for root, as the DOS read-only attribute did) or that the user may not write
// answers EACCES. A symbolic link is followed (its target is replaced, the link stays) where
// LinksMayBeFollowed allows it; else the answer is EACCES too.
int ReplaceFileWhole(const std::string& path, const std::string& contents);

// False when a symbolic link on the way to the file a path names may not be followed: a link in
// a sticky folder that anyone may write to (/tmp) is followed only when it belongs to the user
// (the effective uid) or to the folder's owner, as the kernel's fs.protected_symlinks has it,
// so that no one can plant a link there that makes a program run by root replace another file.
bool LinksMayBeFollowed(const std::string& path);

}  // namespace tarvex
