// DOS names on a Linux file system: case-insensitive, "\" as a separator,
// and 8.3 aliases (BOOKMA~1.HTM) for host names that do not fit 8.3.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

// The host path of a DOS name: exact host name first, then a unique
// case-insensitive match, then an 8.3 alias, for every part of the path. A
// last part that matches nothing stays as given (a file to be created).
// A part of the path before the last that matches nothing fails with "Path not found".
KALVENT_API std::filesystem::path resolve_dos_name(std::string_view dos_name);

// True when the name is a valid 8.3 name (case ignored).
KALVENT_API bool fits_8_3(std::string_view host_name);

struct KALVENT_API DirectoryEntry {
  std::string dos_name;  // 8.3 name in capitals, or the alias of a long host name
  std::string host_name;
  bool is_directory = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;
  // A regular file, through links; a FIFO, a device, a socket or a link to
  // nothing is neither this nor a directory.
  bool is_file = true;
};

// The entries of a host directory as DOS shows them, "." and ".." first,
// then in host name order, each under its 8.3 name or alias.
KALVENT_API std::vector<DirectoryEntry> list_dos_directory(const std::filesystem::path& directory);

// DOS wildcard match ("*.HTM", "A?C.*"), case ignored, against an 8.3 name.
KALVENT_API bool matches_dos_mask(std::string_view dos_name, std::string_view mask);

}  // namespace kalvent::platform
