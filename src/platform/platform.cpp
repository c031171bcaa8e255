#include "platform/platform.h"

#include <cstdlib>

namespace tarvex {

namespace {
Platform installed;
}

Platform& ThePlatform() { return installed; }

void InstallPlatform(const Platform& platform) { installed = platform; }

std::string GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace tarvex
