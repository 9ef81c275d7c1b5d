#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/dos/name_lookup.h"
#include "platform/dos/page_names.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr std::size_t kAliasStemLength = 6;

// The characters DOS allows in a short name besides letters and digits.
bool is_short_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// A DOS name's byte: the page's own characters above 127 are letters too.
bool is_dos_name_char(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || is_short_name_char(c);
}

bool has_high_bytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whole UTF-8: every sequence complete, shortest form, no surrogates.
bool is_whole_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int more = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(more) >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

HostKind kind_of(unsigned char type) {
  switch (type) {
    case DT_REG:
      return HostKind::kFile;
    case DT_DIR:
      return HostKind::kDirectory;
    case DT_LNK:
      return HostKind::kLink;
    case DT_UNKNOWN:
      return HostKind::kUnknown;
    default:
      return HostKind::kOther;
  }
}

// Hands every host name of an open directory but "." and ".." to `take`, in
// the directory's own order, with the kind the directory gives it. Returns
// the error that stopped the reading, or 0.
template <typename Take>
int for_each_host_name(DIR* directory, Take take) {
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    take(name, kind_of(entry->d_type));
  }
}

// The host names of a directory without "." and "..", in the directory's
// own order. The error is set when the directory cannot be read.
std::vector<std::string> read_host_names(const std::filesystem::path& directory, int& error) {
  std::vector<std::string> names;
  const DirectoryHandle handle(::opendir(directory.c_str()));
  if (!handle) {
    error = errno;
    return names;
  }
  error = for_each_host_name(
      handle.get(), [&names](std::string_view name, HostKind) { names.emplace_back(name); });
  return names;
}

std::string first_short_name_chars(std::string_view text, std::size_t count) {
  std::string result;
  for (const char c : text) {
    if (result.size() == count) break;
    if (is_dos_name_char(c)) result += upper_in_page(c);
  }
  return result;
}

std::string alias_text(std::string_view stem, int number, std::string_view extension) {
  const std::string tail = "~" + std::to_string(number);
  std::string alias(stem.substr(0, std::min(stem.size(), kBaseLength - tail.size())));
  alias += tail;
  if (!extension.empty()) {
    alias += '.';
    alias += extension;
  }
  return alias;
}

// Aliases as DOS drives show long names: BOOKMA~1.HTM. The number counts
// among names with the same stem and extension, skipping any name in use.
class AliasMaker {
 public:
  explicit AliasMaker(std::unordered_set<std::string>& used) : used_(used) {}

  std::string alias_for(std::string_view host_name) {
    std::string_view rest = host_name;
    while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    const std::size_t dot = rest.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    std::string stem = first_short_name_chars(held_page_bytes(base), kAliasStemLength);
    if (stem.empty()) stem = "_";
    const std::string short_extension =
        first_short_name_chars(held_page_bytes(extension), kExtensionLength);

    int& number = numbers_[stem + '.' + short_extension];
    while (true) {
      ++number;
      std::string alias = alias_text(stem, number, short_extension);
      if (used_.insert(alias).second) return alias;
    }
  }

 private:
  std::unordered_set<std::string>& used_;
  std::map<std::string, int> numbers_;
};

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The host names equal to `wanted` but for the case of its letters, found by
// trying every such form: a new name then costs no reading of a large
// directory. Nothing when that cannot answer for sure: too many forms, a NUL,
// or a failure that does not say the name is absent.
std::optional<std::vector<std::string>> case_forms_present(const std::filesystem::path& directory,
                                                           std::string_view wanted) {
  constexpr std::size_t kMostLetters = 8;
  if (wanted.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (upper_ascii(wanted[i]) != lower_ascii(wanted[i])) letters.push_back(i);
  }
  if (letters.size() > kMostLetters) return std::nullopt;
  std::vector<std::string> present;
  std::string form(wanted);
  for (std::size_t bits = 0; bits < std::size_t{1} << letters.size(); ++bits) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char c = wanted[letters[k]];
      form[letters[k]] = (bits >> k & 1) != 0 ? upper_ascii(c) : lower_ascii(c);
    }
    struct stat status {};
    if (::lstat((directory / form).c_str(), &status) == 0) {
      present.push_back(form);
    } else if (errno != ENOENT) {
      return std::nullopt;
    }
  }
  return present;
}

enum class PartMatch { kFound, kNone, kAmbiguous };

struct PartResult {
  PartMatch match = PartMatch::kNone;
  std::string host_name;
};

std::filesystem::path joined(const std::filesystem::path& directory, std::string_view name) {
  return directory.empty() ? std::filesystem::path(name) : directory / name;
}

// One part of a DOS name inside a host directory ("" for the current one).
PartResult match_part(const std::filesystem::path& directory, std::string_view part) {
  if (entry_exists(joined(directory, part))) return {PartMatch::kFound, std::string(part)};
  // Names typed on the DOS side are in the code page; host names are UTF-8.
  const std::string wanted =
      has_high_bytes(part) ? host_form_of_page_text(part) : std::string(part);
  if (wanted != part && entry_exists(joined(directory, wanted))) {
    return {PartMatch::kFound, wanted};
  }

  // The DOS names of the directory matter only for an alias (which fits 8.3
  // and has a "~") and for a short name that several host names give in
  // different cases; a new file's name spares the work, and the names are
  // kept only when they may be needed.
  const std::filesystem::path searched = directory.empty() ? std::filesystem::path(".") : directory;
  const bool may_be_alias = fits_8_3(part) && part.find('~') != std::string_view::npos;
  std::vector<std::string> names;
  std::size_t matches = 0;
  std::string match;
  const std::optional<std::vector<std::string>> present =
      may_be_alias ? std::nullopt : case_forms_present(searched, wanted);
  if (present) {
    matches = present->size();
    if (matches == 1) match = present->front();
  } else if (const DirectoryHandle handle{::opendir(searched.c_str())}) {
    for_each_host_name(handle.get(), [&](std::string_view name, HostKind) {
      if (equal_ignoring_case(name, wanted)) {
        ++matches;
        match = name;
      }
      if (may_be_alias) names.emplace_back(name);
    });
  }
  if (matches == 1) return {PartMatch::kFound, match};

  // A short name with the page's letters may be a long name's (КНИГА.HTM).
  const bool page_letters = has_high_bytes(part) && fits_dos_8_3(part);
  if ((fits_8_3(part) || page_letters) && (matches > 1 || may_be_alias || page_letters)) {
    int error = 0;
    if (!may_be_alias) names = read_host_names(searched, error);
    std::sort(names.begin(), names.end());
    const std::string dos_name = upper_in_page(part);
    const std::vector<std::string> dos_names = dos_names_of(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (dos_names[i] == dos_name) return {PartMatch::kFound, names[i]};
    }
  }
  if (matches > 1) return {PartMatch::kAmbiguous, wanted};
  // A new name that is whole UTF-8 came from the host's side (a command
  // line): converted, "été" would become "├⌐t├⌐". A name typed in a field
  // is CP437, whose high bytes alone are no UTF-8.
  if (has_high_bytes(part) && is_whole_utf8(part)) return {PartMatch::kNone, std::string(part)};
  return {PartMatch::kNone, wanted};
}

std::filesystem::file_time_type file_time(const timespec& time) {
  const auto since_epoch =
      std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
  const std::chrono::sys_time<std::chrono::nanoseconds> system_time(since_epoch);
  return std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
      std::chrono::file_clock::from_sys(system_time));
}

// The entry as the file system knows it, looked up inside the open directory.
ListedEntry entry_for(int directory, std::string host_name, std::string dos_name) {
  ListedEntry listed;
  DirectoryEntry& entry = listed.entry;
  entry.host_name = std::move(host_name);
  entry.dos_name = std::move(dos_name);
  const char* name = entry.host_name.c_str();
  struct stat status {};
  if (::fstatat(directory, name, &status, 0) == 0) {
    listed.identity = {status.st_dev, status.st_ino};
  } else if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    entry.is_file = false;
    return listed;
  }
  entry.is_directory = S_ISDIR(status.st_mode);
  entry.is_file = S_ISREG(status.st_mode);
  entry.size = entry.is_directory ? 0 : static_cast<std::uintmax_t>(status.st_size);
  entry.modified = file_time(status.st_mtim);
  return listed;
}

}  // namespace

bool is_host_directory(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

bool fits_8_3_with(std::string_view name, bool (*allowed)(char)) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > kExtensionLength)) {
    return false;
  }
  return std::all_of(base.begin(), base.end(), allowed) &&
         std::all_of(extension.begin(), extension.end(), allowed);
}

}  // namespace

bool fits_8_3(std::string_view host_name) { return fits_8_3_with(host_name, is_short_name_char); }

bool fits_dos_8_3(std::string_view dos_name) { return fits_8_3_with(dos_name, is_dos_name_char); }

std::vector<std::string> dos_names_of(const std::vector<std::string>& sorted_host_names) {
  std::vector<std::string> dos_names(sorted_host_names.size());
  std::unordered_set<std::string> used;
  used.reserve(sorted_host_names.size());
  std::vector<std::size_t> visible_long_names;
  std::vector<std::size_t> hidden_long_names;
  for (std::size_t i = 0; i < sorted_host_names.size(); ++i) {
    const std::string& name = sorted_host_names[i];
    if (name == "." || name == "..") {
      dos_names[i] = name;
      continue;
    }
    // Of two 8.3 names that differ only in case, the first keeps the name.
    // A name whose letters the page holds all is short in that page.
    std::optional<std::string> form;
    if (fits_8_3(name)) {
      form = name;
    } else if (has_high_bytes(name)) {
      form = page_form_of_host_name(name);
      if (form && !fits_dos_8_3(*form)) form.reset();
    }
    if (form) {
      std::string upper = upper_in_page(*form);
      if (used.insert(upper).second) {
        dos_names[i] = std::move(upper);
        continue;
      }
    }
    (name.front() == '.' ? hidden_long_names : visible_long_names).push_back(i);
  }
  // Hidden host files take their aliases last, so that they never shift the
  // aliases of the names a listing shows.
  AliasMaker aliases(used);
  for (const std::size_t i : visible_long_names) {
    dos_names[i] = aliases.alias_for(sorted_host_names[i]);
  }
  for (const std::size_t i : hidden_long_names) {
    dos_names[i] = aliases.alias_for(sorted_host_names[i]);
  }
  return dos_names;
}

DosNameLookup look_up_dos_name(std::string_view dos_name) {
  dos_name = without_drive(dos_name);

  DosNameLookup lookup;
  const bool absolute = !dos_name.empty() && is_separator(dos_name.front());
  std::filesystem::path current = absolute ? "/" : "";
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= dos_name.size()) {
    std::size_t end = start;
    while (end < dos_name.size() && !is_separator(dos_name[end])) ++end;
    if (end > start) parts.push_back(dos_name.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) {
    lookup.outcome = DosNameLookup::Outcome::kFound;
    lookup.host_path = absolute ? "/" : ".";
    return lookup;
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!current.empty() && !is_host_directory(current)) {
      lookup.outcome = DosNameLookup::Outcome::kMissingDirectory;
      lookup.host_path = joined(current, parts[i]);
      return lookup;
    }
    if (parts[i] == "." || parts[i] == "..") {
      current = joined(current, parts[i]);
      continue;
    }
    const PartResult part = match_part(current, parts[i]);
    current = joined(current, part.host_name);
    if (part.match == PartMatch::kAmbiguous) {
      lookup.outcome = DosNameLookup::Outcome::kAmbiguous;
      lookup.host_path = current;
      return lookup;
    }
    if (part.match == PartMatch::kNone) {
      lookup.outcome =
          last ? DosNameLookup::Outcome::kNew : DosNameLookup::Outcome::kMissingDirectory;
      lookup.host_path = current;
      return lookup;
    }
  }
  lookup.outcome = DosNameLookup::Outcome::kFound;
  lookup.host_path = current;
  return lookup;
}

std::filesystem::path resolve_dos_name(std::string_view dos_name) {
  DosNameLookup lookup = look_up_dos_name(dos_name);
  switch (lookup.outcome) {
    case DosNameLookup::Outcome::kMissingDirectory:
      fail(ErrorCode::kPathNotFound, dos_name);
    // The name does not tell which of the host files is meant.
    case DosNameLookup::Outcome::kAmbiguous:
      fail(ErrorCode::kBadFileName, dos_name);
    case DosNameLookup::Outcome::kFound:
    case DosNameLookup::Outcome::kNew:
      break;
  }
  return std::move(lookup.host_path);
}

std::vector<ListedEntry> list_dos_directory_where(const std::filesystem::path& directory,
                                                  const ListingFilter& wanted) {
  const DirectoryHandle handle(::opendir(directory.c_str()));
  std::vector<std::pair<std::string, HostKind>> host_entries;
  const int error =
      !handle ? errno : for_each_host_name(handle.get(), [&](std::string_view name, HostKind kind) {
        host_entries.emplace_back(name, kind);
      });
  if (error != 0)
    fail(error == ENOENT ? ErrorCode::kPathNotFound : error_from_errno(error), directory.string());
  std::sort(host_entries.begin(), host_entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(host_entries.size());
  for (auto& host_entry : host_entries) names.push_back(std::move(host_entry.first));
  std::vector<std::string> dos_names = dos_names_of(names);

  // Only the entries asked for are looked up on the disk: their sizes and
  // dates are the only reason to.
  const int fd = ::dirfd(handle.get());
  std::vector<ListedEntry> entries;
  if (wanted(".", ".", HostKind::kDirectory)) entries.push_back(entry_for(fd, ".", "."));
  if (wanted("..", "..", HostKind::kDirectory)) entries.push_back(entry_for(fd, "..", ".."));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!wanted(names[i], dos_names[i], host_entries[i].second)) continue;
    entries.push_back(entry_for(fd, std::move(names[i]), std::move(dos_names[i])));
  }
  return entries;
}

std::vector<DirectoryEntry> list_dos_directory(const std::filesystem::path& directory) {
  std::vector<ListedEntry> listed = list_dos_directory_where(
      directory, [](std::string_view, std::string_view, HostKind) { return true; });
  std::vector<DirectoryEntry> entries;
  entries.reserve(listed.size());
  for (ListedEntry& entry : listed) entries.push_back(std::move(entry.entry));
  return entries;
}

namespace {

// A name or mask as DOS compares them: 8 base and 3 extension places, padded
// with blanks; "*" fills the rest of its field with "?".
std::string padded_field(std::string_view text, std::size_t width) {
  std::string field;
  for (const char c : text) {
    if (field.size() == width) break;
    if (c == '*') {
      field.append(width - field.size(), '?');
      break;
    }
    field += upper_in_page(c);
  }
  field.append(width - field.size(), ' ');
  return field;
}

std::string comparison_form(std::string_view name, bool split_at_last_dot) {
  const std::size_t dot = split_at_last_dot ? name.rfind('.') : name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  return padded_field(base, kBaseLength) + padded_field(extension, kExtensionLength);
}

}  // namespace

bool matches_dos_mask(std::string_view dos_name, std::string_view mask) {
  const std::string name_form = comparison_form(dos_name, true);
  const std::string mask_form = comparison_form(mask, false);
  for (std::size_t i = 0; i < name_form.size(); ++i) {
    if (mask_form[i] != '?' && mask_form[i] != name_form[i]) return false;
  }
  return true;
}

}  // namespace kalvent::platform
