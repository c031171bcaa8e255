#pragma once
// A record's description as it comes from outside: the text of a FILE_ID.DIZ (or DESC.SDI),
// whether the door's Add Files reads it from the file an archiver wrote or tarvex-files reads it
// straight out of the archive. One reading serves both.
#include <array>
#include <string>

#include "catalogue/file_record.h"

namespace tarvex {

using DescriptionLines = std::array<std::string, kDescriptionLines>;

// The ten description lines of a FILE_ID.DIZ text as the door's Add Files takes them: line k
// of the text, cut to 42 characters; a text ends at Ctrl-Z; CR LF, LF and lone CR end lines.
DescriptionLines DescriptionFromDiz(const std::string& text);

}  // namespace tarvex
