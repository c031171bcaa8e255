#include "browse/work_place.h"

#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

WorkPlace SessionPlace;

// A child may change its directory before it looks (a batch file does), so the folder is
// named from the root; without the current directory the name as made still serves a child
// started here.
std::string FullPath(const std::string& path) {
  std::string here;
  if (TheFiles().CurrentDirectory(here) != 0 || here.empty()) return path;
  return here.back() == '/' ? here + path : here + "/" + path;
}

}  // namespace

std::string WorkPlaceFolder() {
  if (SessionPlace.fd < 0) {
    // Failing to clean up after a dead session stops nothing: its folder only stays.
    TheLocks().RemoveStaleWorkPlaces("", kWorkPlacePrefix);
    if (int error = TheLocks().MakeWorkPlace("", kWorkPlacePrefix, SessionPlace))
      RunTimeError(error);
    SetEnvironment(kWorkPlaceVariable, FullPath(SessionPlace.path));
  }
  return SessionPlace.path;
}

std::string WorkFilePath(const std::string& name) { return WorkPlaceFolder() + "/" + name; }

void RemoveWorkPlace() {
  if (SessionPlace.fd < 0) return;
  TheLocks().RemoveWorkPlace(SessionPlace);
  SetEnvironment(kWorkPlaceVariable, "");
}

}  // namespace tarvex
