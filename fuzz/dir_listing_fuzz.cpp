// ListFiles and the DOS name mapping over a folder of arbitrary host names
// (blanks, quotes, ";", "$(...)", "*", bytes that are no UTF-8) and an
// arbitrary mask: no command is ever run, every name listed opens a file of
// that folder, a mask of wildcards lists every plain file in it, and the
// folder holds what it held.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/toolkit/file_choice.h>

namespace {

namespace fs = std::filesystem;
using namespace kalvent;

// Page faults of the children waited for: a program that ran adds some.
long ChildPageFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

std::set<std::string> FolderContents() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    names.insert(entry.path().filename().string());
  return names;
}

bool IsListable(const std::string& name) { return !name.empty() && name.front() != '.'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  platform::install_headless();
  fs::current_path(dir.path());
  std::error_code ignored;
  fs::remove_all("folder", ignored);
  fs::create_directory("folder");
  fs::current_path("folder");

  fuzzing::FuzzBytes in(data, size);
  const bool wildcards = in.byte() % 2 == 0;
  std::string mask = in.text(in.in_range(0, 20));
  if (wildcards) mask = "*.*";
  // ">" in a mask is a redirection of the DIR command line, and a separator
  // or a drive names another folder, both as the caller asked; every other
  // byte stays.
  for (const char c : {'>', '\\', '/', ':'}) std::ranges::replace(mask, c, '?');
  // Host names end at NUL or "/", which no name can hold.
  std::set<std::string> files;
  std::string name;
  for (const char c : in.rest() + '\0') {
    if (c != '\0' && c != '/') {
      name.push_back(c);
      continue;
    }
    if (name.size() <= 255 && name != "." && name != ".." && !name.empty() && files.size() < 12) {
      testing::write_file(name, name);
      files.insert(name);
    }
    name.clear();
  }
  fs::create_directory("sub", ignored);  // unless a file took the name
  const std::set<std::string> before = FolderContents();

  const long faults = ChildPageFaults();
  std::vector<std::string> names(1);
  std::int16_t count = 0;
  bool refused = false;
  try {
    toolkit::ListFiles("", mask, names, count);
  } catch (const platform::FatalError& error) {
    refused = true;
    // A mask that DIR cannot take, or a user's own file under the listing's
    // name: said, and nothing run.
    const bool name_taken = std::ranges::any_of(files, [](std::string file) {
      std::ranges::transform(file, file.begin(),
                             [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
      return file == "DIR.TMP";
    });
    if (wildcards && !(name_taken && error.code() == platform::ErrorCode::kWorkFileNameInUse)) {
      std::fprintf(stderr, "%s\n", error.what());
      fuzzing::finding("the wildcard listing failed");
    }
  }
  if (ChildPageFaults() != faults) fuzzing::finding("a command ran");
  if (FolderContents() != before) fuzzing::finding("the folder changed");

  std::set<std::string> listed;
  for (int i = 1; i <= count; ++i) {
    const std::string& dos_name = names[static_cast<std::size_t>(i)];
    fs::path host;
    try {
      host = platform::resolve_dos_name(dos_name);
    } catch (const platform::FatalError&) {
      fuzzing::finding("a listed name does not resolve");
    }
    if (host.has_parent_path() || !files.contains(host.string())) {
      std::fprintf(stderr, "'%s' is '%s'\n", dos_name.c_str(), host.c_str());
      fuzzing::finding("a listed name is no file of the folder");
    }
    listed.insert(host.string());
  }
  if (wildcards && !refused) {
    for (const std::string& file : files) {
      if (IsListable(file) && !listed.contains(file)) {
        std::fprintf(stderr, "'%s' not listed\n", file.c_str());
        fuzzing::finding("a file of the folder was not listed");
      }
    }
  }
  return 0;
}
