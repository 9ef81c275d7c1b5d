// Firefox's compressed backups (.jsonlz4): the 8 bytes "mozLz40\0", the
// unpacked length as 4 bytes little-endian, then one raw LZ4 block.
#pragma once

#include <string>
#include <string_view>

namespace kalvent::remover {

// Whether the bytes claim to be such a frame (they begin "mozLz4").
bool LooksLikeMozLz4(std::string_view bytes);

// The unpacked text; a bad frame or a length that lies throws
// BadBookmarkFile naming the byte.
std::string UnpackMozLz4(std::string_view frame);

std::string PackMozLz4(std::string_view text);

}  // namespace kalvent::remover
