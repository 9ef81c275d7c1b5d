/*
 * Splits a long list of names into pages and runs the pick loop over them. PickName asks PageOf
 * for a page, PageEntries for its rows, and name_at for what the chosen row means; a turning row
 * leads to the next round of the loop. Names and entries both count from 1, and the two differ by
 * a shift that depends on whether the page has a row for turning back.
 */
#include "remover/name_pages.h"

#include <algorithm>

#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::remover {

namespace {

std::string Range(char mark, std::int64_t first, std::int64_t last) {
  return std::string{mark, ' '} + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::int64_t NamePage::name_at(std::int64_t entry) const {
  // On page 1001-2000, entry 1 gives 1000 and entry 1002 gives 2001, both outside the page and so
  // 0; entry 2 gives 1001.
  const std::int64_t name = first + entry - 1 - (turns_back() ? 1 : 0);
  return name >= first && name <= last ? name : 0;
}

NamePage PageOf(std::int64_t index, std::int64_t total) {
  if (total <= kMostInOneList) return {1, total, total};
  const std::int64_t at = std::clamp<std::int64_t>(index, 1, total);
  // Integer division rounds down to a page's start: with 40000 names, index 1000 gives 1 and index
  // 1001 gives 1001.
  const std::int64_t first = (at - 1) / kPageNames * kPageNames + 1;
  return {first, std::min(first + kPageNames - 1, total), total};
}

std::vector<std::string> PageEntries(const std::vector<std::string>& names, const NamePage& page) {
  std::vector<std::string> entries{""};
  // One more than the entries, for the unused [0].
  entries.reserve(static_cast<std::size_t>(page.entries() + 1));
  if (page.turns_back()) {
    entries.push_back(
        Range('<', std::max<std::int64_t>(1, page.first - kPageNames), page.first - 1));
  }
  for (std::int64_t name = page.first; name <= page.last; ++name) {
    entries.push_back(names[static_cast<std::size_t>(name)]);
  }
  if (page.turns_on()) {
    entries.push_back(Range('>', page.last + 1, std::min(page.last + kPageNames, page.total)));
  }
  return entries;
}

std::int64_t PickName(const std::vector<std::string>& names) {
  const auto total = static_cast<std::int64_t>(names.size()) - 1;
  if (total <= kMostInOneList) {
    // Passed by reference: the list starts on this entry and leaves the choice in it.
    float chosen = 1;
    toolkit::PickFromList(names, static_cast<std::int16_t>(total), 2, 6, 15, 10, chosen);
    return toolkit::round_to_whole(chosen);
  }
  NamePage page = PageOf(1, total);
  float chosen = 1;
  for (;;) {
    const std::vector<std::string> entries = PageEntries(names, page);
    toolkit::PickFromList(entries, static_cast<std::int16_t>(page.entries()), 2, 6, 15, 10, chosen);
    const std::int64_t entry = toolkit::round_to_whole(chosen);
    if (entry == 0) return 0;
    if (const std::int64_t name = page.name_at(entry); name != 0) return name;
    // A turning entry: the page beside, on its name nearest this one.
    const bool back = entry == 1 && page.turns_back();
    const NamePage next = PageOf(back ? page.first - 1 : page.last + 1, total);
    // Turning back from 1001-2000 lands on name 1000, entry 1000 of a first page without a back
    // row; turning on lands on name 2001, which is entry 2.
    chosen = static_cast<float>(next.entry_of(back ? next.last : next.first));
    page = next;
    toolkit::ClearRegion(1, 5, 18, 16);
  }
}

}  // namespace kalvent::remover
