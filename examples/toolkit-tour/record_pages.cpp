/*
 * Splits a table's records into fixed ranges and builds the list lines for one range, so that only
 * that page's records are read. PageOf settles the range, PageLines reads and formats each record
 * in it, and record_at turns a picked entry back into a record number. PageLines and record_at
 * both reckon with a turning line before the first record, so a change to the order of lines has
 * to be made in both.
 */
#include "record_pages.h"

#include <algorithm>

#include "table_texts.h"

namespace kalvent::tour {

namespace {

// The record numbers stand in a column as wide as the table's largest
// number, at least four, so that a small table looks as it always did.
std::string NumberColumn(std::string text, std::int64_t count) {
  const std::size_t width = std::max<std::size_t>(4, std::to_string(count).size());
  // The comparison comes before the subtraction because both sizes are unsigned: a longer text
  // would wrap to a huge count.
  text.insert(0, text.size() < width ? width - text.size() : 0, ' ');
  return text + "  ";
}

PageText RecordLine(std::int64_t record, std::int64_t count, const std::vector<PageText>& values) {
  PageText line;
  line.append(NumberColumn(std::to_string(record), count));
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (i > 1) line.append(" | ");
    line.append(values[i].trimmed());
  }
  return line;
}

PageText TurnLine(std::string_view mark, std::int64_t first, std::int64_t last,
                  std::int64_t count) {
  PageText line;
  line.append(NumberColumn(std::string(mark), count) + "Records " + std::to_string(first) + " to " +
              std::to_string(last));
  return line;
}

}  // namespace

// On the page 1001 to 2000, entry 1 works out as 1000 and entry 1002 as 2001; both fall outside
// the page and give 0, while entry 2 gives 1001.
std::int64_t RecordPage::record_at(std::int64_t entry) const {
  const std::int64_t record = first + entry - 1 - back_entry();
  return record >= first && record <= last ? record : 0;
}

RecordPage PageOf(std::int64_t record, std::int64_t count) {
  // With last below first, entries() comes to 0 and the loop in PageLines makes no record line.
  if (count <= 0) return {1, 0, 0};
  const std::int64_t at = std::clamp<std::int64_t>(record, 1, count);
  // Integer division drops the remainder: record 1000 gives 999 / 1000 = 0 and so first 1, record
  // 1001 gives first 1001.
  const std::int64_t first = (at - 1) / kPageRecords * kPageRecords + 1;
  return {first, std::min(first + kPageRecords - 1, count), count};
}

std::vector<PageText> PageLines(toolkit::Table& table, const RecordPage& page) {
  std::vector<PageText> lines(1);
  lines.reserve(static_cast<std::size_t>(page.entries() + 1));
  if (page.turns_back()) {
    lines.push_back(TurnLine("<", std::max<std::int64_t>(1, page.first - kPageRecords),
                             page.first - 1, page.count));
  }
  for (std::int64_t record = page.first; record <= page.last; ++record) {
    lines.push_back(RecordLine(record, page.count, ShownValues(table, record)));
  }
  if (page.turns_on()) {
    lines.push_back(
        TurnLine(">", page.last + 1, std::min(page.last + kPageRecords, page.count), page.count));
  }
  return lines;
}

}  // namespace kalvent::tour
