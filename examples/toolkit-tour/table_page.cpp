// The dBASE table browser: the records in a pick list a page at a time,
// opened on a text found in a field or on a typed number, a record edited through the record form
// and written, a record appended, or removed once the user says yes, the header brought up to date.
// Every change is written to the table at once, as the table routines do; only a command the user
// gives changes it.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "pages.h"
#include "record_pages.h"
#include "table_form.h"
#include "table_texts.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

using toolkit::Table;

constexpr std::string_view kListKeys =
    " Up Down PgUp PgDn Home End: move  Enter: this record  Esc: back";
constexpr std::string_view kPagedListKeys =
    " Up Down PgUp PgDn Home End: move  Enter: this record or page  Esc: back";

// The table's file name without its folder, as the screens show it.
std::string ShownName(const Table& table) {
  return platform::screen_text_from_utf8(std::filesystem::path(table.name()).filename().string());
}

constexpr int kListLeft = 4;
constexpr int kListTop = 5;
constexpr int kListWidth = 72;
constexpr int kListHeight = 15;

// What PickFromList draws is its own: the marks of characters the page
// lacks go on again before each key, on whichever entries the rows show.
void MarkListRows(const std::unordered_map<std::string, const PageText*>& marked) {
  const auto& screen = platform::machine().screen();
  for (int row = kListTop; row < kListTop + kListHeight; ++row) {
    const std::string shown = screen.row_text(row - 1).substr(kListLeft - 1, kListWidth);
    const auto found = marked.find(shown);
    if (found != marked.end()) MarkLacking(kListLeft, row, kListWidth, *found->second);
  }
}

std::string TwoDigits(int number) {
  std::string text = std::to_string(number);
  return text.size() < 2 ? "0" + text : text;
}

void TableBackdrop(Table& table, std::string_view help) {
  Backdrop("dBASE table " + ShownName(table), help);
  const auto& header = table.header();
  Ink(kInk);
  const std::string encoding = table.encoding();
  toolkit::PrintCentered(
      2, std::to_string(table.count()) + " records of " + std::to_string(header.record_length) +
             " bytes, " + std::to_string(table.field_count()) + " fields, changed " +
             std::to_string(1900 + header.year) + "-" + TwoDigits(header.month) + "-" +
             TwoDigits(header.day) + (encoding.empty() ? "" : ", " + encoding));
}

// The record picked in the list (starting on `chosen`), 0 for Esc. A
// table of more than one page is shown a page at a time, its first and last
// entries turning the page.
std::int64_t PickRecord(const KeyWatch& keys, Table& table, std::int64_t chosen) {
  const std::int64_t count = table.count();
  if (count == 0) {
    TableBackdrop(table, kListKeys);
    Status("The table has no records.");
    ReadKey();
    return 0;
  }
  while (true) {
    const RecordPage page = PageOf(chosen, count);
    TableBackdrop(table, page.pages() > 1 ? kPagedListKeys : kListKeys);
    if (page.pages() > 1) {
      Status("Page " + std::to_string(page.number()) + " of " + std::to_string(page.pages()) +
             ": records " + std::to_string(page.first) + " to " + std::to_string(page.last) +
             "; < and > turn the page.");
    }
    const std::vector<PageText> texts = PageLines(table, page);
    std::vector<std::string> lines;
    lines.reserve(texts.size());
    std::unordered_map<std::string, const PageText*> marked;
    for (const PageText& text : texts) {
      lines.push_back(text.bytes);
      if (text.whole()) continue;
      std::string row = text.bytes.substr(0, kListWidth);
      row.resize(kListWidth, ' ');
      marked.emplace(std::move(row), &text);
    }
    float pick = static_cast<float>(page.entry_of(std::clamp(chosen, page.first, page.last)));
    Ink(kFieldInk);
    const PaintBeforeKeys marks(
        keys, marked.empty() ? std::function<void()>() : [&marked] { MarkListRows(marked); });
    toolkit::PickFromList(lines, static_cast<std::int16_t>(page.entries()), kListLeft, kListTop,
                          kListWidth, kListHeight, pick);
    const auto entry = static_cast<std::int64_t>(pick);
    if (entry == 0) return 0;
    const std::int64_t record = page.record_at(entry);
    if (record != 0) return record;
    // A turning entry: back onto the last record before the page, or on
    // to the first after it.
    chosen = entry == 1 && page.turns_back() ? page.first - 1 : page.last + 1;
  }
}

void OneRecord(const KeyWatch& keys, Table& table, std::int64_t record) {
  const std::string title = "Record " + std::to_string(record);
  // The menu is as wide as its first item; the title has to fit in it too.
  const std::size_t width = std::max<std::size_t>(title.size(), 6);
  const auto item = [width](std::string text) {
    text.resize(width, ' ');
    return text;
  };
  const std::vector<std::string> items{"", item("Edit"), item("Remove")};
  float choice = 1;
  toolkit::ChooseFromMenu(MenuTitle(title, items), items, 2, 34, 9, kFieldInk, 4, 0, 7, choice);
  if (choice == 1) {
    const std::vector<PageText> shown = ShownValues(table, record);
    std::vector<std::string> values;
    for (const PageText& text : shown) values.push_back(text.bytes);
    if (EditRecordForm(keys, title + " of " + ShownName(table), table.fields(), values, shown,
                       LockedFields(table, shown))) {
      WriteShown(table, record, shown, values);
    }
  } else if (choice == 2) {
    toolkit::PrintFixedWidth(1, 25, kHelpPaper, 0, " y: remove it  any other key: keep it", 80);
    Status("Remove record " + std::to_string(record) + "? [y/n]");
    const int key = ReadKey();
    // A record another handle removed meanwhile is past the count: nothing to do.
    if (key == 'y' || key == 'Y') static_cast<void>(table.remove(record));
  }
}

void Browse(const KeyWatch& keys, Table& table, std::int64_t start) {
  std::int64_t record = start;
  while ((record = PickRecord(keys, table, record)) != 0) OneRecord(keys, table, record);
}

void Find(const KeyWatch& keys, Table& table) {
  TableBackdrop(table, " Enter: choose the field  Esc: back");
  std::vector<std::string> names{""};
  for (int i = 1; i <= table.field_count(); ++i)
    names.push_back(FieldName(table.fields()[static_cast<std::size_t>(i)]));
  float field = 1;
  Ink(kFieldInk);
  toolkit::PickFromList(names, static_cast<std::int16_t>(names.size() - 1), 34, 5, 12, 12, field);
  if (field == 0) return;
  toolkit::PrintFixedWidth(1, 25, kHelpPaper, 0, " Type the text; Enter: find it  Esc: back", 80);
  Ink(kInk);
  toolkit::PrintFixedWidth(10, 19, kPaper, kTitleInk,
                           "Find in " + names[static_cast<std::size_t>(field)] + ":", 20);
  std::string text(30, ' ');
  float field_number = 1;
  Ink(kFieldInk);
  toolkit::DrawFieldSlot(29, 19, 30);
  toolkit::EditTextField(30, 19, 30, text, field_number);
  if (keys.escaped()) return;
  // Trailing blanks are the field's padding, not part of what is looked for.
  const std::string wanted = text.substr(0, text.find_last_not_of(' ') + 1);
  const std::int64_t found = table.find(wanted, static_cast<int>(field));
  if (found == 0) {
    Status("No record holds \"" + wanted + "\". Any key: back");
    ReadKey();
    return;
  }
  Browse(keys, table, found);
}

// The list opened on a typed record number, for tables too long to page
// through.
void GoToRecord(const KeyWatch& keys, Table& table) {
  const std::int64_t count = table.count();
  TableBackdrop(table, " Type the record number; Enter: go to it  Esc: back");
  Ink(kInk);
  toolkit::PrintFixedWidth(10, 19, kPaper, kTitleInk, "Go to record:", 20);
  std::string text(12, ' ');
  float field_number = 1;
  Ink(kFieldInk);
  toolkit::DrawFieldSlot(29, 19, 12);
  toolkit::EditTextField(30, 19, 12, text, field_number);
  if (keys.escaped()) return;
  const std::string typed = toolkit::TrimBlanks(text);
  std::int64_t record = 0;
  const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), record);
  if (error != std::errc() || end != typed.data() + typed.size() || record < 1 || record > count) {
    Status("No record \"" + typed + "\": the records are 1 to " + std::to_string(count) +
           ". Any key: back");
    ReadKey();
    return;
  }
  Browse(keys, table, record);
}

void Append(const KeyWatch& keys, Table& table) {
  std::vector<std::string> values(table.fields().size());
  if (EditRecordForm(keys,
                     "New record " + std::to_string(table.count() + 1) + " of " + ShownName(table),
                     table.fields(), values)) {
    AppendShown(table, values);
  }
}

}  // namespace

void TablePage(const KeyWatch& keys, const std::filesystem::path& path, bool page_given) {
  // A file that is not a table is refused with the routines' own message.
  std::optional<Table> opened;
  try {
    opened.emplace(path.string());
  } catch (const platform::FatalError& error) {
    Backdrop("dBASE table " + platform::screen_text_from_utf8(path.filename().string()),
             " Any key: back to the families");
    Ink(kInk);
    toolkit::PrintCentered(3, platform::screen_text_from_utf8(path.string()));
    Status(error.what());
    ReadKey();
    return;
  }
  Table& table = *opened;
  // The screen speaks the table's own page, unless the user named one.
  if (!page_given) {
    if (const int page = ScreenPageOf(table); page != 0) platform::set_code_page(page);
  }
  float choice = 1;
  while (true) {
    TableBackdrop(table, " Enter: do it  Esc: back to the families");
    Ink(kInk);
    toolkit::PrintCentered(3, platform::screen_text_from_utf8(path.string()));
    const std::vector<std::string> items{"",
                                         "Browse and edit ",
                                         "Find a text     ",
                                         "Append a record ",
                                         "Update header   ",
                                         "Go to record    "};
    toolkit::ChooseFromMenu(MenuTitle("Table", items), items, 5, 31, 6, kFieldInk, kPaper, 0, 7,
                            choice);
    switch (static_cast<int>(choice)) {
      case 0:
        return;
      case 1:
        Browse(keys, table, 1);
        break;
      case 2:
        Find(keys, table);
        break;
      case 3:
        Append(keys, table);
        break;
      case 4:
        TableBackdrop(table, " Any key: back");
        Status(table.update_header()
                   ? "Header updated; the file's length had not matched the old count."
                   : "Header updated: today's date and the count.");
        ReadKey();
        break;
      case 5:
        GoToRecord(keys, table);
        break;
      default:
        break;
    }
  }
}

}  // namespace kalvent::tour
