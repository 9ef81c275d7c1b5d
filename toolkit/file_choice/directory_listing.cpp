#include <algorithm>
#include <limits>
#include <utility>

#include "toolkit/file_choice/listing_lines.h"
#include <kalvent/platform/dos/command_interpreter.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {

namespace {

// Columns counted from 1; a column beyond the end of the line reads as nothing.
std::string_view columns(std::string_view line, std::size_t first, std::size_t length) {
  // Without this check substr would throw on a line that ends well before the column.
  if (line.size() < first) return {};
  return line.substr(first - 1, length);
}

std::string_view without_trailing_spaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool could_be_a_path(std::string_view text) {
  for (const char c : text) {
    // Unsigned, so that characters above 127 do not count as control codes where char is signed.
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || c == ':' || code < 32 || code == 127) return true;
  }
  return false;
}

}  // namespace

std::string listing_command_line(std::string_view path, std::string_view mask) {
  std::string line = "DIR ";
  // Nothing is put between path and mask, so a directory must bring its own closing backslash.
  line += without_trailing_spaces(path);
  line += mask;
  line += '>';
  line += kListingFile;
  return line;
}

std::optional<std::string> name_from_listing_line(std::string_view line) {
  const std::string_view name = without_trailing_spaces(columns(line, 1, 8));
  const std::string_view extension = without_trailing_spaces(columns(line, 10, 3));
  if (line.empty() || line.front() == ' ' || name.empty()) return std::nullopt;
  if (columns(line, 14, 5) == "<DIR>") return std::nullopt;
  if (could_be_a_path(name) || could_be_a_path(extension)) return std::nullopt;
  // "README   TXT" has its extension from column 10 and becomes "README.TXT"; with a blank
  // extension no dot is added.
  std::string result(name);
  if (!extension.empty()) {
    result += '.';
    result += extension;
  }
  return result;
}

namespace {

// Every name the listing gives, at indexes from 1, up to `most`.
std::vector<std::string> ReadListing(std::string_view path, std::string_view mask,
                                     std::size_t most) {
  platform::WorkFile listing_file(kListingFile);
  platform::run_command(listing_command_line(path, mask), &listing_file);
  platform::TextReader listing(listing_file);
  std::vector<std::string> names(1);
  while (names.size() <= most && !listing.at_end()) {
    std::optional<std::string> name = name_from_listing_line(listing.read_line());
    if (name) names.push_back(std::move(*name));
  }
  listing.close();
  listing_file.remove();
  return names;
}

}  // namespace

void ListFiles(std::string_view path, std::string_view mask, std::vector<std::string>& names,
               std::int16_t& count) {
  std::vector<std::string> listed =
      ReadListing(path, mask, std::numeric_limits<std::int16_t>::max());
  const std::size_t stored = listed.size() - 1;
  if (names.size() <= stored) names.resize(stored + 1);
  std::move(listed.begin() + 1, listed.end(), names.begin() + 1);
  count = static_cast<std::int16_t>(stored);
}

std::vector<std::string> ListAllFiles(std::string_view path, std::string_view mask) {
  return ReadListing(path, mask, std::numeric_limits<std::size_t>::max());
}

}  // namespace kalvent::toolkit
