/*
 * Keeps one process-wide record of services and one terminal pointer, both unowned, behind
 * accessors, and wraps the environment calls.
 */
#include "platform/platform.h"

#include <cstdlib>

#include "platform/local_terminal.h"

namespace tarvex {

namespace {
Platform installed;
LocalTerminal* localTerminal = nullptr;
}

Platform& ThePlatform() { return installed; }

// Copies pointers only, so the services must outlive their use through the record.
void InstallPlatform(const Platform& platform) { installed = platform; }

LocalTerminal* TheLocalTerminal() { return localTerminal; }

void InstallLocalTerminal(LocalTerminal* terminal) { localTerminal = terminal; }

std::string GetEnvironment(const std::string& name) {
  // getenv returns null for an unset name, which std::string cannot take.
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

void SetEnvironment(const std::string& name, const std::string& value) {
  if (value.empty())
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace tarvex
