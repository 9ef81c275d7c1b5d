// The listing that the built-in DIR command writes, in the DOS layout that
// programs read back by columns:
//   columns 1-8   base name, padded with blanks
//   columns 10-12 extension, padded with blanks
//   columns 14-26 "<DIR>" for a directory, or the size right-aligned
//   then the date (MM-DD-YY) and the time (hh:mm with a or p)
// Header and footer lines, and the "File not found" line, begin with a blank.
// Every line ends in CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/name_lookup.h"
#include <kalvent/platform/dos/names.h>

namespace kalvent::platform {

// What a DIR argument ("[drive:][path][mask]") asks for. The drive is ignored.
struct ListingRequest {
  std::filesystem::path directory;  // host directory; may not exist
  bool directory_exists = false;
  std::string mask;  // never empty; always holds a "."
};

ListingRequest listing_request(std::string_view argument);

// The entries of the request's directory that DIR shows: files and
// directories whose 8.3 name or alias matches the mask; "." and ".." only
// for a mask made of wildcards; host names beginning with "." are hidden, and
// so is the file the listing is written into, which will not hold what it
// would say.
std::vector<DirectoryEntry> matching_entries(const ListingRequest& request,
                                             std::optional<FileIdentity> output_file = {});

// One entry's line, without its line end.
std::string listing_entry_line(const DirectoryEntry& entry);

// The whole listing, header to footer.
std::string format_listing(const ListingRequest& request,
                           const std::vector<DirectoryEntry>& entries);

// 1234567 -> "1,234,567".
std::string with_thousands_separators(std::uintmax_t value);

}  // namespace kalvent::platform
