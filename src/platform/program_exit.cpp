/*
 * Both ways out throw ProgramExit, so destructors run while the stack unwinds.
 */
#include "platform/program_exit.h"

namespace tarvex {

void EndProgram(int code) { throw ProgramExit{code}; }

void RunTimeError(int errorNumber) { throw ProgramExit{errorNumber}; }

}  // namespace tarvex
