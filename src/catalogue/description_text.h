#pragma once
// A record's description as it comes from outside: the text of a FILE_ID.DIZ (or DESC.SDI),
// whether the door's Add Files reads it from the file an archiver wrote or tarvex-files reads it
// straight out of the archive. One reading serves both. And a record's texts as they may reach
// a terminal: an upload's description (or an old catalogue's) must not steer the caller's or the
// sysop's screen.
#include <array>
#include <cstddef>
#include <string>

#include "catalogue/file_record.h"

namespace tarvex {

inline constexpr std::size_t kDescriptionWidth = 42;

using DescriptionLines = std::array<std::string, kDescriptionLines>;

// The ten description lines of a FILE_ID.DIZ text as the door's Add Files takes them: line k
// of the text, cut to 42 characters; a text ends at Ctrl-Z; CR LF, LF and lone CR end lines.
DescriptionLines DescriptionFromDiz(const std::string& text);

// A description line as it is stored and shown: its first `width` bytes (the record's 42, or
// what a list row has room for), then every byte that could steer a terminal shown as a blank.
// What passes: the printable characters of code page 437 (32 and up, not 127; 128-255 are
// letters and signs there, such as 0x9B the cent sign) and colour sequences, ESC [ with digits
// and ";" only, ending in "m". Every other control byte is a blank; so is every byte of any other
// escape sequence: a CSI with its parameters and final byte, a control string (ESC ] ... ESC P,
// ESC X, ESC ^, ESC _) up to and with its BEL or ESC \ or to the line's end, any other ESC with
// its intermediates and final byte. The cut comes first, so a colour sequence takes its bytes of
// the width, and one the cut left unfinished is blanked: the line keeps one column per byte
// (colour sequences aside) and never ends inside a sequence. A safe line comes back unchanged.
std::string SafeDescriptionLine(const std::string& line, std::size_t width = kDescriptionWidth);

// A record's name, date, size or path as it may reach a terminal: as a description line, but
// uncut and with colour sequences blanked too (these fields stand in columns and carry no
// colour).
std::string SafeFieldText(const std::string& text);

}  // namespace tarvex
