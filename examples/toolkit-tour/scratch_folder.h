// A fresh folder under the system's temporary folder, made the current one
// for the object's life and removed with everything in it afterwards. The
// routines that keep work files (screen images, the shell's image) write
// them here, not among the user's files.
#pragma once

#include <filesystem>

namespace kalvent::tour {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace kalvent::tour
