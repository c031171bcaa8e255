#include "doorkit/session.h"

namespace tarvex {

ConfigRecord DoorConfig;
SessionRecord DoorSession;
KitRecord DoorKit;

void ResetSession() {
  DoorConfig = ConfigRecord{};
  DoorSession = SessionRecord{};
  DoorKit = KitRecord{};
}

}  // namespace tarvex
