#pragma once
// The caller's character set, a filter at the line. The door's screens are code page 437; a
// caller on a UTF-8 terminal (TARVEX_CHARSET=utf8) gets every byte 0x80-0xFF the door sends as
// its CP437 character in UTF-8, one column each, and what the caller types in UTF-8 comes back
// in CP437 ("?" for a character CP437 lacks). ASCII and the control bytes pass as they are: they
// steer the terminal. A child program on the line reads and writes the descriptor itself, so
// transfers are never translated.
#include <memory>
#include <string>

#include "line/line.h"

namespace tarvex {

enum class Charset { Cp437, Utf8 };

// TARVEX_CHARSET: "cp437" (or unset) or "utf8" ("utf-8"), in any case. False, with the reason
// in error, for any other value.
bool CharsetOfEnvironment(Charset& charset, std::string& error);

// The line with UTF-8 on the caller's side.
std::unique_ptr<Line> Utf8Line(std::unique_ptr<Line> line);

}  // namespace tarvex
