#include "files_tool/arj_headers.h"

#include <array>

#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kMarker[2] = {0x60, 0xEA};
// arj writes no basic header longer than this, and reads none.
constexpr std::size_t kMostHeader = 2600;
// The fixed part of a member's basic header, before its extra data and its name.
constexpr std::size_t kFixedPart = 30;

constexpr std::uint8_t kGarbled = 0x01;
constexpr std::uint8_t kContinuesInNextVolume = 0x04;
constexpr std::uint8_t kContinuedFromLastVolume = 0x08;
constexpr std::uint8_t kMostMethod = 4;

std::uint32_t Little32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

std::size_t Little16(const std::uint8_t* bytes) {
  return std::size_t(bytes[0]) | std::size_t(bytes[1]) << 8;
}

// The archive read front to back, with seeks over what is of no interest.
struct ArchiveReader {
  FileHandle file;
  std::int64_t at = 0;

  bool Read(void* buffer, std::size_t size) {
    std::size_t got = 0;
    if (TheFiles().Read(file, buffer, size, got) != 0 || got != size) return false;
    at += std::int64_t(size);
    return true;
  }
  bool Skip(std::int64_t bytes) {
    at += bytes;
    return TheFiles().Seek(file, at) == 0;
  }
};

// One header: the marker, its size (0 at the end of the archive), the basic header and its
// CRC, and the extended headers after it, which are passed over.
enum class HeaderRead { Header, End, Damaged };

HeaderRead ReadHeader(ArchiveReader& reader, std::vector<std::uint8_t>& header) {
  std::uint8_t start[4];
  if (!reader.Read(start, sizeof start) || start[0] != kMarker[0] || start[1] != kMarker[1])
    return HeaderRead::Damaged;
  const std::size_t size = Little16(start + 2);
  if (size == 0) return HeaderRead::End;
  if (size > kMostHeader) return HeaderRead::Damaged;
  header.resize(size + 4);
  if (!reader.Read(header.data(), header.size())) return HeaderRead::Damaged;
  if (Crc32(header.data(), size) != Little32(header.data() + size)) return HeaderRead::Damaged;
  header.resize(size);
  for (;;) {
    std::uint8_t extended[2];
    if (!reader.Read(extended, sizeof extended)) return HeaderRead::Damaged;
    const std::size_t extendedSize = Little16(extended);
    if (extendedSize == 0) return HeaderRead::Header;
    if (!reader.Skip(std::int64_t(extendedSize) + 4)) return HeaderRead::Damaged;
  }
}

// A member's basic header, or false when its fields do not fit in it.
bool DecodeMember(const std::vector<std::uint8_t>& header, ArjMember& member) {
  const std::size_t firstSize = header.size() > 0 ? header[0] : 0;
  if (firstSize < kFixedPart || firstSize >= header.size()) return false;
  member.flags = header[4];
  member.method = header[5];
  member.fileType = header[6];
  member.originalSize = Little32(header.data() + 16);
  member.crc = Little32(header.data() + 20);
  member.name.clear();
  std::size_t i = firstSize;
  for (; i < header.size() && header[i] != 0; ++i) member.name += char(header[i]);
  return i < header.size();
}

}  // namespace

std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t value = n;
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
      entries[n] = value;
    }
    return entries;
  }();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool ReadArjMembers(const std::string& path, std::vector<ArjMember>& members) {
  members.clear();
  ArchiveReader reader;
  // Only a regular file is opened: a name swapped for a FIFO since the caller's look never
  // blocks the read.
  FileKind kind;
  if (OpenRegularFile(path, reader.file, kind) != 0) return false;
  std::vector<std::uint8_t> header;
  bool whole = ReadHeader(reader, header) == HeaderRead::Header && header.size() > 6 &&
               header[6] == kArjMainHeader;
  while (whole) {
    const HeaderRead read = ReadHeader(reader, header);
    if (read == HeaderRead::End) break;
    ArjMember member;
    whole = read == HeaderRead::Header && DecodeMember(header, member) &&
            reader.Skip(std::int64_t(Little32(header.data() + 12)));
    if (whole) members.push_back(std::move(member));
  }
  TheFiles().Close(reader.file);
  return whole;
}

bool IsPlainArjFile(const ArjMember& member) {
  return (member.fileType == kArjBinary || member.fileType == kArjText) &&
         (member.flags & (kGarbled | kContinuesInNextVolume | kContinuedFromLastVolume)) == 0 &&
         member.method <= kMostMethod;
}

}  // namespace tarvex
