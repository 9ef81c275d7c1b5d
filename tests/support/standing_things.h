// Things someone else may have left under a name the program uses (a file,
// a link, a directory, a FIFO), and a record of each to tell whether the
// program touched it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "temp_dir.h"

namespace kalvent::testing {

// Plants an obstacle under a chosen path and renders what stands there as one string, contents
// included, so that records taken before and after a run can be compared as plain text. Both
// make_thing and record_of derive the same sibling folder "elsewhere/" from the path's parent, so
// damage done through a link shows in the record too. The path must still be free for the links
// and the FIFO.
enum class Thing { kFile, kEmptyFile, kLinkToFile, kDanglingLink, kDirectory, kFifo };

// Kept by hand: a new enumerator has to be added here as well as to the switches below.
inline const std::vector<Thing> kEveryThing = {Thing::kFile,       Thing::kEmptyFile,
                                               Thing::kLinkToFile, Thing::kDanglingLink,
                                               Thing::kDirectory,  Thing::kFifo};

inline const char* thing_name(Thing thing) {
  switch (thing) {
    case Thing::kFile:
      return "file";
    case Thing::kEmptyFile:
      return "empty file";
    case Thing::kLinkToFile:
      return "link to a file";
    case Thing::kDanglingLink:
      return "link to nothing";
    case Thing::kDirectory:
      return "directory";
    case Thing::kFifo:
      return "FIFO";
  }
  return "?";
}

// Links point into "elsewhere/", out of the folder the program works in.
inline void make_thing(Thing thing, const std::filesystem::path& path) {
  const std::filesystem::path elsewhere = path.parent_path() / "elsewhere";
  // An existing folder is no error here, so several things can be planted side by side.
  std::filesystem::create_directories(elsewhere);
  switch (thing) {
    case Thing::kFile:
      write_file(path, "the user's own bytes\r\n");
      break;
    case Thing::kEmptyFile:
      write_file(path, "");
      break;
    case Thing::kLinkToFile:
      write_file(elsewhere / "precious.txt", "precious bytes\r\n");
      std::filesystem::create_symlink(elsewhere / "precious.txt", path);
      break;
    case Thing::kDanglingLink:
      // The target is not created, so a write that follows the link would make missing.txt and
      // show up in the record.
      std::filesystem::create_symlink(elsewhere / "missing.txt", path);
      break;
    case Thing::kDirectory:
      std::filesystem::create_directory(path);
      write_file(path / "inside.txt", "inside");
      break;
    case Thing::kFifo:
      ::mkfifo(path.c_str(), 0644);
      break;
  }
}

// What stands under a name, and under every name in "elsewhere/".
inline std::string record_of(const std::filesystem::path& path) {
  std::error_code error;
  // Looks at the link itself and not its target; otherwise a dangling link would be recorded as
  // "nothing".
  const auto status = std::filesystem::symlink_status(path, error);
  std::string record;
  switch (status.type()) {
    case std::filesystem::file_type::not_found:
      record = "nothing";
      break;
    case std::filesystem::file_type::symlink:
      record = "link to " + std::filesystem::read_symlink(path).string();
      break;
    case std::filesystem::file_type::directory:
      record = "directory";
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        record += " [" + entry.path().filename().string() + ": " + read_file(entry.path()) + "]";
      }
      break;
    // Named without being read, since opening a FIFO for reading waits until a writer comes.
    case std::filesystem::file_type::fifo:
      record = "fifo";
      break;
    default:
      record = "file: " + read_file(path);
      break;
  }
  const std::filesystem::path elsewhere = path.parent_path() / "elsewhere";
  if (std::filesystem::is_directory(elsewhere)) {
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere)) {
      record += "; elsewhere/" + entry.path().filename().string() + ": " + read_file(entry.path());
    }
  }
  return record;
}

}  // namespace kalvent::testing
