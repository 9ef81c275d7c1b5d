// How ListFiles reads the listing that DIR writes: the command line it
// runs and the name each line of the listing gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvent::toolkit {

// "DIR " + path without its trailing spaces + mask + ">DIR.TMP".
std::string listing_command_line(std::string_view path, std::string_view mask);

// The name a listing line gives ("INDEX.HTM", or "README" without an
// extension); nothing for a line that begins with a blank, has no name in
// columns 1-8, shows "<DIR>" in columns 14-18, or whose name holds a path
// separator, a drive colon or a control character: a listing names files of
// its own directory, never a path.
std::optional<std::string> name_from_listing_line(std::string_view line);

}  // namespace kalvent::toolkit
