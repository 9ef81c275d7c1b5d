// Where a name leads through symbolic links: the files the program writes
// for the user replace the file a link names and leave the link standing.
#pragma once

#include <filesystem>

namespace kalvent::platform {

// The path at the end of any chain of links from `path` (at most 40 of them,
// as the kernel follows); `path` itself when it is no link.
std::filesystem::path through_links(std::filesystem::path path);

}  // namespace kalvent::platform
