#pragma once
// Chat between the sysop and the caller (F10), split screen with ANSI, line by line without.
namespace tarvex {

void DoorChat();

}  // namespace tarvex
