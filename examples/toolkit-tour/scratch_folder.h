// A fresh folder under the system's temporary folder, made the current one
// for the object's life and removed with everything in it afterwards, also
// when a signal ends the tour. The routines that keep work files (screen
// images, the shell's image) write them here, not among the user's files.
#pragma once

#include <filesystem>

#include <kalvent/platform/dos/work_file.h>

namespace kalvent::tour {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  std::filesystem::path previous_;
  platform::WorkFolder folder_;
};

}  // namespace kalvent::tour
