// The dialogue's pick list over a folder of any size. PickFromList counts
// its entries in 16 bits; a folder with more names than that is shown a
// page of names at a time, whose first entry turns back to the page before
// and whose last turns on to the page after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvent::remover {

// Names one list can hold; up to this many are shown as one list, as always.
inline constexpr std::int64_t kMostInOneList = 32767;
inline constexpr std::int64_t kPageNames = 1000;

// Names first..last of a listing of `total` names.
struct NamePage {
  std::int64_t first = 1;
  std::int64_t last = 0;
  std::int64_t total = 0;

  bool turns_back() const { return first > 1; }
  bool turns_on() const { return last < total; }
  // The list's entries, from 1, the turning ones included.
  std::int64_t entries() const {
    return last - first + 1 + (turns_back() ? 1 : 0) + (turns_on() ? 1 : 0);
  }
  // The entry that shows a name of the page.
  std::int64_t entry_of(std::int64_t name) const {
    return name - first + 1 + (turns_back() ? 1 : 0);
  }
  // The name an entry shows; 0 for a turning entry.
  std::int64_t name_at(std::int64_t entry) const;
};

// The page that holds name `index` of a listing of `total` names: all of
// them when they fit one list.
NamePage PageOf(std::int64_t index, std::int64_t total);

// The page's entries for PickFromList: [0] unused, then one per entry, a
// turning one as "< 1-1000" or "> 2001-3000" (no file is named so).
std::vector<std::string> PageEntries(const std::vector<std::string>& names, const NamePage& page);

// The pick list of the dialogue over names[1..]: the index of the chosen
// name, or 0 for Esc. Turning to a page clears the list's window first, so
// no row of the page before stays under a shorter one.
std::int64_t PickName(const std::vector<std::string>& names);

}  // namespace kalvent::remover
