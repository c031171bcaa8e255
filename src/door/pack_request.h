#pragma once
// Whether the catalogue is packed when the session ends normally. Owned by door_main.cpp.
#include <cstdint>

namespace tarvex {

// 2 when the record editor saved a record this session; no other value is ever stored.
inline constexpr std::int16_t kPackRequested = 2;
extern std::int16_t PackRequest;

}  // namespace tarvex
