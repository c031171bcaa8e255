#pragma once
// The sysop's command interpreter (Alt+D), with both screens restored afterwards.
namespace tarvex {

void DoorShell();

}  // namespace tarvex
