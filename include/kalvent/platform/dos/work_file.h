// Files that a run makes for its own use ("DIR.TMP", "kalvent.$$$") and
// reaches only through the descriptor it opened. A work file is made only where nothing stands
// under its name in any letter case (a user's file, a link, a directory, a FIFO, one left by a
// killed run): such a thing is never written, truncated or deleted. The file is deleted when the
// work file ends, on every path, and by the signal handlers through remove_work_files_now().
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <kalvent/platform/api.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

class KALVENT_API WorkFile {
 public:
  // In the current folder, readable and writable; "work file name in use"
  // when anything stands under the name.
  explicit WorkFile(std::string_view dos_name);
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile();

  int descriptor() const { return file_.get(); }
  const std::string& name() const { return name_; }
  // Another descriptor of the same open file, which shares its position,
  // moved to the start.
  FileDescriptor duplicate() const;
  // Deletes the file now; a failure is fatal.
  void remove();

 private:
  void forget();

  FileDescriptor file_;
  std::string name_;
  // Where the file stands, as an absolute path; empty once deleted.
  std::string host_path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int slot_ = -1;  // its entry among the files the signal handlers delete
};

// A fresh folder that a run keeps its own files in, `prefix` plus six
// random characters under `parent`. It goes with everything in it when the
// object ends, and by the signal handlers through remove_work_files_now(),
// which reach it by its path only while it is still the folder made.
class KALVENT_API WorkFolder {
 public:
  WorkFolder(const std::filesystem::path& parent, std::string_view prefix);
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int slot_ = -1;
};

// Stops the run with "work file name in use" when anything stands under the
// name in the current folder, before the work file is needed.
KALVENT_API void ensure_work_file_name_free(std::string_view dos_name);

// Deletes every work file and work folder that still stands as it was
// made. Safe in a signal handler.
KALVENT_API void remove_work_files_now() noexcept;

}  // namespace kalvent::platform
