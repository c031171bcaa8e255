#pragma once
// How long a file takes to send at the caller's line speed, and whether it still fits into the
// time left.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/file_record.h"

namespace tarvex {

// The bytes a record's size text stands for: the unit form of large files ("20480K"), else the
// number its text begins with (0 when it begins with none).
double SizeBytes(const std::string& sizeText);
// The size as lists show it: plain digits with thousands separators, the unit form as stored.
std::string SizeShown(const std::string& sizeText);
// SizeShown of a record's size field, written at out with no string made for it (the
// all-files list shows one per record): the bytes written, at most kSizeShownMax.
inline constexpr std::size_t kSizeShownMax = kSizeFieldMax + (kSizeFieldMax - 1) / 3;
std::size_t PutSizeShown(std::string_view sizeField, char* out);

// "00:00" at a line speed of 0 or below; "00:" and the seconds under one minute; otherwise the
// whole minutes, ":" and the seconds (no leading zeros: 6:4, 1:0, 69:26). One byte is ten bits.
std::string TransferTime(const std::string& sizeText, std::int32_t lineSpeed);
// The number in front of the colon of a TransferTime text: 0 for every time under a minute.
double WholeMinutes(const std::string& transferTime);
// Yes when minutesLeft is above total, or when allowOverTime of DoorConfig is anything but
// exactly "NO".
bool TimeAllows(std::int16_t minutesLeft, double total);

}  // namespace tarvex
