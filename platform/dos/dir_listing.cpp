/*
 * Produces the text of a DIR command in three steps. listing_request turns the argument into a
 * host directory and a DOS mask, matching_entries collects the entries that fit, and
 * format_listing lays them out with a header and totals. The request carries the state between the
 * steps: a directory that was not found is only marked there, and ends as an empty list and "File
 * not found" rather than as an error. Lines end in CR LF.
 */
#include "platform/dos/dir_listing.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include "platform/dos/name_lookup.h"

namespace kalvent::platform {

namespace {

bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool has_wildcard(std::string_view text) {
  for (const char c : text) {
    if (is_wildcard(c)) return true;
  }
  return false;
}

// "*.*", "????????.???": a mask that DOS lets match "." and "..".
bool is_all_wildcards(std::string_view mask) {
  for (const char c : mask) {
    if (!is_wildcard(c) && c != '.') return false;
  }
  return true;
}

// The host path is filled in whatever the lookup's outcome, because the header names the directory
// even when it does not exist.
ListingRequest resolve_directory(std::string_view directory_part) {
  const DosNameLookup lookup = look_up_dos_name(directory_part);
  ListingRequest request;
  request.directory = lookup.host_path;
  request.directory_exists =
      lookup.outcome == DosNameLookup::Outcome::kFound && is_host_directory(lookup.host_path);
  return request;
}

// Pads but never cuts: a text longer than the width is kept whole and pushes the later columns to
// the right.
std::string padded(std::string_view text, std::size_t width) {
  std::string result(text);
  if (result.size() < width) result.append(width - result.size(), ' ');
  return result;
}

std::string right_aligned(std::string_view text, std::size_t width) {
  std::string result;
  if (text.size() < width) result.assign(width - text.size(), ' ');
  result += text;
  return result;
}

std::string two_digits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::tm local_time(std::filesystem::file_time_type modified) {
  // to_time_t takes the system clock's own duration, which the file clock's need not match, hence
  // the cast.
  const auto system_time = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(modified));
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system_time);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// "05-31-94", and " 6:22a" or "12:05p".
std::string date_and_time(std::filesystem::file_time_type modified) {
  const std::tm local = local_time(modified);
  const std::string date = two_digits(local.tm_mon + 1) + "-" + two_digits(local.tm_mday) + "-" +
                           two_digits((local.tm_year + 1900) % 100);
  // Midnight and noon both show as 12: 0:05 gives "12:05a", 12:05 gives "12:05p" and 18:22 gives "
  // 6:22p".
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  std::string time = std::to_string(hour) + ":" + two_digits(local.tm_min);
  time += local.tm_hour < 12 ? 'a' : 'p';
  return date + "  " + right_aligned(time, 6);
}

// The host path the way DOS names a directory: "C:\home\user".
std::string dos_directory_name(const std::filesystem::path& directory) {
  std::error_code ignored;
  // Normalised as text only, so symbolic links are not followed. If no absolute path can be made
  // the result is just "C:"; the root keeps its one slash and gives "C:\".
  std::filesystem::path absolute = std::filesystem::absolute(directory, ignored).lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  for (char& c : text) {
    if (c == '/') c = '\\';
    // A control character, a line end above all, would add a line of its own.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return "C:" + text;
}

}  // namespace

ListingRequest listing_request(std::string_view argument) {
  argument = without_drive(argument);
  std::size_t mask_start = argument.size();
  while (mask_start > 0 && !is_separator(argument[mask_start - 1])) --mask_start;
  // The directory part keeps its separator: "DATA\*.TXT" splits at 5 into "DATA\" and "*.TXT".
  // Without a separator the directory part is empty and the whole argument is the mask.
  ListingRequest request = resolve_directory(argument.substr(0, mask_start));
  std::string mask(argument.substr(mask_start));

  // "DIR DATA" lists the directory DATA, as "DIR DATA\*.*" would.
  if (request.directory_exists && !mask.empty() && !has_wildcard(mask)) {
    const DosNameLookup named = look_up_dos_name(argument);
    if (named.outcome == DosNameLookup::Outcome::kFound && is_host_directory(named.host_path)) {
      request.directory = named.host_path;
      mask.clear();
    }
  }
  // Reached with an empty mask when the argument is empty, ends in a separator or names a
  // directory. Otherwise a plain name stays a mask, and "README" becomes "README.*" below.
  if (mask.empty()) mask = "*.*";
  // As in DOS, a mask without an extension stands for any extension.
  if (mask.find('.') == std::string::npos) mask += ".*";
  request.mask = std::move(mask);
  return request;
}

std::vector<DirectoryEntry> matching_entries(const ListingRequest& request,
                                             std::optional<FileIdentity> output_file) {
  std::vector<DirectoryEntry> matches;
  if (!request.directory_exists) return matches;
  const bool show_dot_entries = is_all_wildcards(request.mask);
  // Decided on the names first, so that only what will be shown is looked
  // up on the disk.
  const auto wanted = [&](std::string_view host_name, std::string_view dos_name, HostKind kind) {
    if (host_name == "." || host_name == "..") return show_dot_entries;
    // Host names that start with a dot, such as ".profile", are left out whatever the mask.
    if (host_name.starts_with('.')) return false;
    // DOS held files and directories only; nothing else can be opened as one.
    if (kind == HostKind::kOther) return false;
    return matches_dos_mask(dos_name, request.mask);
  };
  for (ListedEntry& listed : list_dos_directory_where(request.directory, wanted)) {
    DirectoryEntry& entry = listed.entry;
    const bool dot_entry = entry.host_name == "." || entry.host_name == "..";
    if (!dot_entry) {
      // The filter above turned away only names already known to be of another kind; what the
      // lookup found must be a file or a directory too.
      if (!entry.is_file && !entry.is_directory) continue;
      // The redirection's target was opened before the listing is made, so it may lie in this
      // directory. It is recognised by identity, not by name, and left out.
      if (output_file && listed.identity == output_file) continue;
    }
    matches.push_back(std::move(entry));
  }
  return matches;
}

std::string with_thousands_separators(std::uintmax_t value) {
  const std::string digits = std::to_string(value);
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before index 1
    // (six left) and index 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) result += ',';
    result += digits[i];
  }
  return result;
}

std::string listing_entry_line(const DirectoryEntry& entry) {
  std::string_view name = entry.dos_name;
  std::string_view extension;
  // The dots of these two are the name itself, not the start of an extension.
  if (name != "." && name != "..") {
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
      extension = name.substr(dot + 1);
      name = name.substr(0, dot);
    }
  }
  const std::string size_field = entry.is_directory
                                     ? padded("<DIR>", 13)
                                     : right_aligned(with_thousands_separators(entry.size), 13);
  // The extension stands in a column of its own, without its dot. The date starts after 8 + 1 + 3
  // + 1 + 13 + 1 = 27 characters as long as no field overflows.
  return padded(name, 8) + " " + padded(extension, 3) + " " + size_field + " " +
         date_and_time(entry.modified);
}

std::string format_listing(const ListingRequest& request,
                           const std::vector<DirectoryEntry>& entries) {
  std::string text = " Volume in drive C has no label\r\n";
  text += " Directory of " + dos_directory_name(request.directory) + "\r\n";
  text += "\r\n";
  if (entries.empty()) {
    text += " File not found\r\n";
    return text;
  }
  std::uintmax_t total_bytes = 0;
  for (const DirectoryEntry& entry : entries) {
    text += listing_entry_line(entry) + "\r\n";
    // Directories count among the "file(s)" below but add no bytes.
    if (!entry.is_directory) total_bytes += entry.size;
  }
  // The leading blank keeps even a huge count from looking like a name.
  text += " " + right_aligned(std::to_string(entries.size()), 8) + " file(s) " +
          right_aligned(with_thousands_separators(total_bytes), 14) + " bytes\r\n";
  std::error_code ignored;
  // On failure space() sets its fields to the largest value, so the error code is checked and 0 is
  // shown instead.
  const std::uintmax_t free_bytes = std::filesystem::space(request.directory, ignored).available;
  text += " " + right_aligned(with_thousands_separators(ignored ? 0 : free_bytes), 28) +
          " bytes free\r\n";
  return text;
}

}  // namespace kalvent::platform
