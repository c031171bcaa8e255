/*
 * Tests file descriptor 2, so redirecting standard error makes it false.
 */
#include "platform/streams.h"

#include <unistd.h>

namespace tarvex {

bool StandardErrorIsTerminal() { return ::isatty(2) == 1; }

}  // namespace tarvex
