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
// answers EACCES. A symbolic link is followed: its target is replaced, the link stays.
int ReplaceFileWhole(const std::string& path, const std::string& contents);

}  // namespace tarvex
