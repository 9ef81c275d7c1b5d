/*
 * Moves the process into a fresh temporary folder and, before that folder's member is destroyed,
 * back to where it was.
 */
#include "scratch_folder.h"

#include <system_error>

namespace kalvent::tour {

ScratchFolder::ScratchFolder()
    : previous_(std::filesystem::current_path()),
      folder_(std::filesystem::temp_directory_path(), "kalvent-tour-") {
  std::filesystem::current_path(folder_.path());
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code form does not throw on a failed change, which in a destructor would end the
  // program.
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace kalvent::tour
