// A small file's new bytes made whole beside the file before they take its
// name, so that no one, not even a process killed halfway, ever sees them in
// part under it. They wait in a file without a name (O_TMPFILE), which a
// killed process leaves nothing of; a file system that cannot make one gets a
// hidden ".kalvent-XXXXXX" file instead. A staging file that never takes the
// name is removed, unless the process dies first: then at most a hidden file
// is left, never anything under the name, and the next writer in the folder
// removes it (staging_files.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

class StagedFile {
 public:
  // Written in `directory` now; a full disk or a file-size limit is "Disk
  // full", and every failure names `name`.
  StagedFile(std::string directory, std::string_view bytes, std::string_view name);
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Takes the target's name where nothing stands under it; false, with
  // nothing touched, when something does.
  bool place_as_new(const std::string& target);
  // Replaces what stands under the target in one step; the bytes reach the
  // disk first, so that a crash cannot leave the name on an empty file.
  void place_over(const std::string& target);

 private:
  void open_hidden();
  // Gives the unnamed file a hidden name, copying it into a hidden file
  // where the system cannot link it.
  void name_unnamed();

  std::string directory_;
  std::string name_;
  FileDescriptor file_;
  // The hidden name while the file has one; removed on every way out, a
  // failure in the constructor among them.
  struct HiddenName {
    std::string path;
    HiddenName() = default;
    HiddenName(const HiddenName&) = delete;
    HiddenName& operator=(const HiddenName&) = delete;
    ~HiddenName();
  };
  HiddenName hidden_;
};

}  // namespace kalvent::platform
