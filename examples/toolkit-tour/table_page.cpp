// The dBASE table browser: the records in a pick list, a text found in a
// field, a record edited through the record form and written, a record
// appended, or removed once the user says yes, the header brought up to
// date. Every change is written to the table at once, as the table routines
// do; only a command the user gives changes it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pages.h"
#include "table_form.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

using toolkit::Table;

// The table's file name without its folder, as the screens show it.
std::string ShownName(const Table& table) {
  return std::filesystem::path(table.name()).filename().string();
}

std::string TwoDigits(int number) {
  std::string text = std::to_string(number);
  return text.size() < 2 ? "0" + text : text;
}

std::string RecordLine(int record, const std::vector<std::string>& values) {
  std::string line = std::to_string(record);
  line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
  line += "  ";
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (i > 1) line += " | ";
    line += toolkit::TrimBlanks(values[i]);
  }
  return line;
}

void TableBackdrop(Table& table, std::string_view help) {
  Backdrop("dBASE table " + ShownName(table), help);
  const auto& header = table.header();
  Ink(kInk);
  toolkit::PrintCentered(2, std::to_string(table.count()) + " records of " +
                                std::to_string(header.record_length) + " bytes, " +
                                std::to_string(table.field_count()) + " fields, changed " +
                                std::to_string(1900 + header.year) + "-" + TwoDigits(header.month) +
                                "-" + TwoDigits(header.day));
}

// The record picked in the list (starting on `chosen`), 0 for Esc.
int PickRecord(Table& table, int chosen) {
  TableBackdrop(table, " Up Down PgUp PgDn Home End: move  Enter: this record  Esc: back");
  std::vector<std::string> lines{""};
  for (int record = 1; record <= table.count(); ++record) {
    lines.push_back(RecordLine(record, table.read(record)));
  }
  if (table.count() == 0) {
    Status("The table has no records.");
    ReadKey();
    return 0;
  }
  float pick = static_cast<float>(std::clamp(chosen, 1, table.count()));
  Ink(kFieldInk);
  toolkit::PickFromList(lines, static_cast<std::int16_t>(table.count()), 4, 5, 72, 15, pick);
  return static_cast<int>(pick);
}

void OneRecord(const KeyWatch& keys, Table& table, int record) {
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
    std::vector<std::string> values = table.read(record);
    if (EditRecordForm(keys, title + " of " + ShownName(table), table.fields(), values)) {
      table.write(record, values);
    }
  } else if (choice == 2) {
    toolkit::PrintFixedWidth(1, 25, kHelpPaper, 0, " y: remove it  any other key: keep it", 80);
    Status("Remove record " + std::to_string(record) + "? [y/n]");
    const int key = ReadKey();
    if (key == 'y' || key == 'Y') table.remove(record);
  }
}

void Browse(const KeyWatch& keys, Table& table, int start) {
  int record = start;
  while ((record = PickRecord(table, record)) != 0) OneRecord(keys, table, record);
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
  const int found = table.find(wanted, static_cast<int>(field));
  if (found == 0) {
    Status("No record holds \"" + wanted + "\". Any key: back");
    ReadKey();
    return;
  }
  Browse(keys, table, found);
}

void Append(const KeyWatch& keys, Table& table) {
  std::vector<std::string> values(table.fields().size());
  if (EditRecordForm(keys,
                     "New record " + std::to_string(table.count() + 1) + " of " + ShownName(table),
                     table.fields(), values)) {
    table.append(values);
  }
}

}  // namespace

void TablePage(const KeyWatch& keys, const std::filesystem::path& path) {
  Table table(path.string());
  float choice = 1;
  while (true) {
    TableBackdrop(table, " Enter: do it  Esc: back to the families");
    Ink(kInk);
    toolkit::PrintCentered(3, path.string());
    const std::vector<std::string> items{"", "Browse and edit ", "Find a text     ",
                                         "Append a record ", "Update header   "};
    toolkit::ChooseFromMenu(MenuTitle("Table", items), items, 4, 31, 6, kFieldInk, kPaper, 0, 7,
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
      default:
        break;
    }
  }
}

}  // namespace kalvent::tour
