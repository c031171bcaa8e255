/*
 * Holds the door's shared global records; a reset also wipes the start stamp.
 */
#include "doorkit/session.h"

#include "platform/platform.h"

namespace tarvex {

ConfigRecord DoorConfig;
SessionRecord DoorSession;
KitRecord DoorKit;

void MarkSessionStart() {
  DoorSession.startTime = TheClock().Now();
  DoorSession.startElapsedMs = TheClock().ElapsedMs();
}

void ResetSession() {
  DoorConfig = ConfigRecord{};
  // A fresh record restores the defaults, such as 60 minutesLeft.
  DoorSession = SessionRecord{};
  DoorKit = KitRecord{};
}

}  // namespace tarvex
