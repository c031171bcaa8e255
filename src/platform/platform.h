#pragma once
// The Linux layer as the door sees it: one record of the services, installed at start by main
// (the real ones) or by a test (the fakes).
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/process.h"

namespace tarvex {

struct Platform {
  Files* files = nullptr;
  Clock* clock = nullptr;
  ProcessRunner* process = nullptr;
  Locks* locks = nullptr;
};

Platform& ThePlatform();
void InstallPlatform(const Platform& platform);

// Shorthands.
inline Files& TheFiles() { return *ThePlatform().files; }
inline Clock& TheClock() { return *ThePlatform().clock; }
// Whole seconds on the monotonic clock: what every limit and duration is counted in.
inline std::int64_t ElapsedSeconds() { return TheClock().ElapsedMs() / 1000; }
inline Locks& TheLocks() { return *ThePlatform().locks; }

// Environment variable, empty when unset.
std::string GetEnvironment(const std::string& name);
// Sets the variable for this process and the programs it starts; an empty value unsets it.
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace tarvex
