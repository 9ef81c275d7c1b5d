// The browser's list of records a page at a time: PickFromList counts its
// entries in 16 bits, and lines for every record of a large table would
// cost memory by the table's size, so only one page's lines are made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_text.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

inline constexpr std::int64_t kPageRecords = 1000;

// Records first..last of a table of count records. Where records come
// before the page, its first entry turns back to them; where records follow
// it, its last entry turns on to them.
struct RecordPage {
  std::int64_t first = 1;
  std::int64_t last = 0;
  std::int64_t count = 0;

  bool turns_back() const { return first > 1; }
  bool turns_on() const { return last < count; }
  std::int64_t number() const { return (first - 1) / kPageRecords + 1; }
  std::int64_t pages() const { return (count + kPageRecords - 1) / kPageRecords; }
  // The list's entries, from 1, the turning ones included.
  std::int64_t entries() const { return last - first + 1 + back_entry() + (turns_on() ? 1 : 0); }
  std::int64_t entry_of(std::int64_t record) const { return record - first + 1 + back_entry(); }
  // The record an entry shows; 0 for a turning entry (or none).
  std::int64_t record_at(std::int64_t entry) const;

 private:
  std::int64_t back_entry() const { return turns_back() ? 1 : 0; }
};

// The page that holds the record (a record outside 1..count counts as the
// nearest one); an empty table has one empty page.
RecordPage PageOf(std::int64_t record, std::int64_t count);

// The page's entries for PickFromList: [0] unused, then a line per entry,
// in the screen's code page.
std::vector<PageText> PageLines(toolkit::Table& table, const RecordPage& page);

}  // namespace kalvent::tour
