#pragma once
// The session's own folder for its work files (FILES.DL, TARVEX.TXT), so that the nodes that
// share one door directory never meet in them. It is made under the door directory when a
// work file is first needed, named TVWORK. and six random characters, open to the door's user
// only, and removed with what it holds at every end of the session. A folder that a killed
// session left behind never stands in the way and is removed by the next session that makes
// one. The programs the door starts find the folder in TARVEX_WORK, for work files of their
// own (the archive adapters' folders) that go with it. Owns the session's folder.
#include <string>

namespace tarvex {

inline constexpr const char* kWorkPlacePrefix = "TVWORK.";
inline constexpr const char* kWorkPlaceVariable = "TARVEX_WORK";

// The session's folder, made first when there is none yet (and then named, as a full path, in
// TARVEX_WORK). A folder that cannot be made ends the program with a run-time error.
std::string WorkPlaceFolder();

// The path of the work file of that name in the session's folder (made first when there is
// none yet).
std::string WorkFilePath(const std::string& name);

// Removes the session's folder and what it holds; nothing when none was made. Never ends the
// program: it runs on the way out.
void RemoveWorkPlace();

}  // namespace tarvex
