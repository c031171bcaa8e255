#pragma once
// The two records of the session kit that the whole door reads: the configuration lines and
// the one session. Owned by session.cpp.
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace tarvex {

struct ConfigRecord {
  std::string bbsType;  // line 1 as read (the kit upper-cases its own copy)
  std::string dropPath;
  std::string bbsName;
  std::string sysopName;
  std::int32_t lockedSpeed = 0;
  // Lines 6-8, read by the application after the kit has started.
  std::string sysopLevel;
  std::string downloadProgram;
  std::string allowOverTime;
};

struct SessionRecord {
  std::string userName;
  std::string doorTitle;
  bool graphics = true;
  std::int16_t securityLevel = 0;
  std::int32_t lineSpeed = 0;  // 0: a local session
  std::int16_t minutesLeft = 60;
  std::int16_t comPort = 0;
  std::int16_t irqOverride = 0;
  TimeOfDay startTime;             // the time of day the session began, as shown
  std::int64_t startElapsedMs = 0;  // the clock's elapsed time then: minutes used count from it
  // DOOR32.SYS: the caller's line is the descriptor lineHandle the BBS left open (any number
  // the file gives, so that one which is no descriptor gets the line's error), and whether the
  // door speaks telnet on it. Otherwise the line is the port's (TARVEX_COMn).
  bool lineByHandle = false;
  std::int32_t lineHandle = -1;
  bool telnet = false;
  // The drop file as it was read: dropPath and the name as it is on disk.
  std::string dropFile;
};

extern ConfigRecord DoorConfig;
extern SessionRecord DoorSession;

// The kit's own state besides the two records.
struct KitRecord {
  bool started = false;      // InitDoorKit began: ShutdownDoorKit is due at the end
  bool shutDown = false;     // ShutdownDoorKit has run
  int statusPage = 1;        // 1 the caller's information, 2 the sysop keys
  bool chatActive = false;
  int multitasker = 0;
};
extern KitRecord DoorKit;

// The session begins now: startTime and startElapsedMs from the clock.
void MarkSessionStart();

// Puts DoorConfig, DoorSession and DoorKit back to their initial values.
void ResetSession();

}  // namespace tarvex
