#include "browse/work_place.h"

#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

WorkPlace SessionPlace;

}  // namespace

std::string WorkFilePath(const std::string& name) {
  if (SessionPlace.fd < 0) {
    // Failing to clean up after a dead session stops nothing: its folder only stays.
    TheLocks().RemoveStaleWorkPlaces("", kWorkPlacePrefix);
    if (int error = TheLocks().MakeWorkPlace("", kWorkPlacePrefix, SessionPlace))
      RunTimeError(error);
  }
  return SessionPlace.path + "/" + name;
}

void RemoveWorkPlace() {
  if (SessionPlace.fd >= 0) TheLocks().RemoveWorkPlace(SessionPlace);
}

}  // namespace tarvex
