#pragma once
// The size field of a record holds seven characters. A size of up to 9,999,999 bytes is its
// plain digits, as it always was. A larger one is stored as whole units rounded up, followed
// by the unit's letter: K (1,024 bytes), M (1,024 K), G, T or P, at most six digits, in the
// smallest unit that fits ("20480K" for 20,971,520 bytes). Read back, such a text is never
// less than the true size, so no estimate or time check comes out short.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

// The text to store for a file of that many bytes.
std::string SizeFieldText(std::int64_t bytes);
// The bytes a size text in the unit form stands for (digits and one unit letter, either
// case, nothing else); false for any other text, which keeps the meaning it always had.
bool ReadUnitSize(const std::string& text, double& bytes);
// Whether ReadUnitSize takes the text, without reading its count.
bool IsUnitSize(std::string_view text);

}  // namespace tarvex
