// The fixed head of a shapefile and of its index: what tells one apart.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::toolkit {

inline constexpr std::int64_t kShapefileHeaderBytes = 100;
inline constexpr std::uint32_t kShapefileCode = 9994;

inline std::uint32_t BigEndian32(const char* bytes) {
  const auto byte = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The file code at the start (its header may still be cut short).
inline bool StartsAsShapefile(std::string_view bytes) {
  return bytes.size() >= 4 && BigEndian32(bytes.data()) == kShapefileCode;
}

inline bool IsShapefileHeader(std::string_view bytes) {
  return bytes.size() >= kShapefileHeaderBytes && StartsAsShapefile(bytes);
}

// The length the header gives its file, in bytes (it counts 16-bit words).
inline std::int64_t HeaderFileBytes(std::string_view header) {
  return static_cast<std::int64_t>(BigEndian32(header.data() + 24)) * 2;
}

}  // namespace kalvent::toolkit
