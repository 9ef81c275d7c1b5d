// Collects the names of the files in one directory that match a wildcard
// mask, by having the command interpreter list them into "DIR.TMP" and
// reading the names back from the listing's columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::toolkit {

inline constexpr std::string_view kListingFile = "DIR.TMP";

// Stores the names at indexes 1 to count in listing order; index 0 and the
// entries above the count keep what they held. The list grows when it is too
// short; the count stops at 32767. The listing file is the run's own: when
// anything already stands under its name the run stops before touching it.
// The path goes in front of the mask as it
// stands, so it ends in its own separator ("A:", "DATA\").
void ListFiles(std::string_view path, std::string_view mask, std::vector<std::string>& names,
               std::int16_t& count);

// "DIR " + path without its trailing spaces + mask + ">DIR.TMP".
std::string listing_command_line(std::string_view path, std::string_view mask);

// The name a listing line gives ("INDEX.HTM", or "README" without an
// extension); nothing for a line that begins with a blank, has no name in
// columns 1-8, shows "<DIR>" in columns 14-18, or whose name holds a path
// separator, a drive colon or a control character: a listing names files of
// its own directory, never a path.
std::optional<std::string> name_from_listing_line(std::string_view line);

}  // namespace kalvent::toolkit
