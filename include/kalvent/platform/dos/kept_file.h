// Files that a run writes whole and leaves on disk for later (the screen
// images "scr.img" and "TMP.$$$"). Each write stages the new file beside the
// old one (staged_file.h) and renames it over the name only once it is
// whole, so that a kill or a full disk at any moment leaves the earlier file
// as it was. An earlier file is a regular file, found in any letter case,
// that begins with the kind's signature, or an empty one (nothing to lose);
// a user's own file under the name is never touched, nor is anything but a
// regular file (a directory, a FIFO, a link to nothing): the run stops with
// "work file name in use" naming it. A link to a file stands for that file:
// it is read and, when it is an earlier one, replaced, the link kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

// A read-only earlier file is "Permission denied", as DOS had it.
KALVENT_API void write_kept_file(std::string_view dos_name, std::string_view bytes,
                                 std::string_view signature);

// Up to `count` bytes from the start of the regular file under the name or
// at the end of its links: "File not found" when nothing stands there (a
// link to nothing too), "work file name in use" for anything but a regular
// file.
KALVENT_API std::string read_kept_file(std::string_view dos_name, std::size_t count);

}  // namespace kalvent::platform
