// The pieces of the DOS name mapping that the file layer and its tests use
// beside resolve_dos_name().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/dos/names.h>

namespace kalvent::platform {

struct DosNameLookup {
  enum class Outcome {
    kFound,             // the host path names an existing entry
    kNew,               // the last part matches nothing: the path is the name as given
    kMissingDirectory,  // a part before the last matches no directory
    kAmbiguous,         // a part matches several host names that differ only in case
  };
  Outcome outcome = Outcome::kNew;
  std::filesystem::path host_path;
};

// "\" and "/" both separate the parts of a DOS name.
constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

// The name without its drive ("C:"); every drive is the host's file system.
constexpr std::string_view without_drive(std::string_view dos_name) {
  const bool has_drive =
      dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'));
  return has_drive ? dos_name.substr(2) : dos_name;
}

// True when the host path names a directory, through links.
bool is_host_directory(const std::filesystem::path& path);

// resolve_dos_name() without failing.
DosNameLookup look_up_dos_name(std::string_view dos_name);

// The DOS names of one directory's host names, given in host name order
// ("." and ".." keep their names): 8.3 names in capitals, aliases for the rest.
std::vector<std::string> dos_names_of(const std::vector<std::string>& sorted_host_names);

// fits_8_3 for a name on the DOS side, whose bytes above 127 are the code
// page's letters.
bool fits_dos_8_3(std::string_view dos_name);

// A host file as the file system knows it, whatever its name.
struct FileIdentity {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a directory says an entry is, before anything is looked up.
enum class HostKind { kFile, kDirectory, kLink, kOther, kUnknown };

struct ListedEntry {
  DirectoryEntry entry;
  std::optional<FileIdentity> identity;  // of the file reached through links
};

// Given an entry's host name, DOS name and kind: whether to list it.
using ListingFilter = std::function<bool(std::string_view, std::string_view, HostKind)>;

// list_dos_directory() without the entries that `wanted` refuses, which are
// never looked up on the disk; "." and ".." are offered as directories.
std::vector<ListedEntry> list_dos_directory_where(const std::filesystem::path& directory,
                                                  const ListingFilter& wanted);

}  // namespace kalvent::platform
