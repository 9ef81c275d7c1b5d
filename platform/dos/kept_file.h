// Files that a run writes whole and leaves on disk for later (the screen
// images "scr.img" and "TMP.$$$"). Each write makes the file anew: an
// earlier one standing under the name, in any letter case, is deleted and a
// new one made exclusively, without following links. An earlier one is a
// regular file that begins with the kind's signature (an image's header);
// a user's own file under the name is never touched. So the run reads back what it
// wrote through its own descriptor, whatever is put under the name meanwhile
// (a command that saves its own image there, a file moved in). Anything but
// a regular file under the name (a link, a directory, a FIFO) is never
// touched: the run stops with "work file name in use" naming it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace kalvent::platform {

class KeptFile {
 public:
  // A read-only earlier file is "Permission denied", as DOS had it.
  KeptFile(std::string_view dos_name, std::string_view bytes, std::string_view signature);

  // Up to `count` bytes from the start of the file as it was made.
  std::string read(std::size_t count) const;

 private:
  std::string name_;
  FileDescriptor file_;
};

// Up to `count` bytes from the start of the regular file under the name,
// read without following a link: "File not found" when nothing stands
// there, "work file name in use" for anything but a regular file.
std::string read_kept_file(std::string_view dos_name, std::size_t count);

}  // namespace kalvent::platform
