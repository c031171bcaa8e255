#include "door/door_main.h"

#include "platform/program_exit.h"

namespace tarvex {

int DoorMain(const std::vector<std::string>&) { return 0; }

void ResetDoor() {}

}  // namespace tarvex
