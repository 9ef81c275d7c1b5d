/*
 * The constructor notes the current folder, then makes and enters a new one; the destructor undoes
 * this in reverse.
 */
#include "scratch_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace kalvent::tour {

ScratchFolder::ScratchFolder() : previous_(std::filesystem::current_path()) {
  std::string name = (std::filesystem::temp_directory_path() / "kalvent-tour-XXXXXX").string();
  // Writes the name it chose over the X's, so path_ is set only afterwards.
  if (mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "kalvent-tour: scratch folder");
  }
  path_ = name;
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Leaves the folder before it is removed; the error codes keep the destructor from throwing.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kalvent::tour
