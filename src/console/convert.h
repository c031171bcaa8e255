#pragma once
// Number, size and time formatting, and the file facts shown in lists.
#include <cstdint>
#include <string>

namespace tarvex {

std::string IntToText(std::int64_t value);
std::string RealToText(double value, int base);
std::int32_t TextToInt(const std::string& text);
double TextToReal(const std::string& text);
void InsertThousands(std::string& text);
bool FileExists(const std::string& path);
std::string FileDateText(const std::string& path);
std::string FileSizeText(const std::string& path);

}  // namespace tarvex
