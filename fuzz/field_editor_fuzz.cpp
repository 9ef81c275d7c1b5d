// Every field editor, the field list form, the pick list and both menus over
// arbitrary key scripts and placements on the screen: the edit ends (Esc
// keys follow every script, and reading past them is a finding), the text
// comes back as wide as its field, the choice is one that was offered, and
// nothing outside the rows the routine owns changes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "platform/fatal_error.h"
#include "platform/graphics/graphics_screen.h"
#include "platform/headless.h"
#include "platform/text_screen.h"
#include "screen_snapshot.h"
#include "toolkit/date_time_field.h"
#include "toolkit/field_list.h"
#include "toolkit/graphic_menu.h"
#include "toolkit/numeric_field.h"
#include "toolkit/pick_list.h"
#include "toolkit/text_field.h"
#include "toolkit/vertical_menu.h"

namespace {

using namespace kalvent;
using Memory = fuzzing::ScreenMemory;
using fuzzing::Snapshot;

// Rows from 1, both included.
void ExpectOnlyRows(const Memory& before, const platform::TextScreen& screen, int first, int last) {
  for (std::size_t offset = 0; offset < before.size(); ++offset) {
    const int row = static_cast<int>(offset / 160) + 1;
    const bool owned = offset < 4000 && row >= first && row <= last;
    if (!owned && screen.memory()[offset] != before[offset]) {
      std::fprintf(stderr, "row %d changed, rows %d to %d owned\n", row, first, last);
      fuzzing::finding("a cell outside the routine's rows changed");
    }
  }
}

void ExpectWidth(const std::string& text, std::size_t width) {
  if (text.size() != width) {
    std::fprintf(stderr, "'%s' is %zu wide, the field %zu\n", text.c_str(), text.size(), width);
    fuzzing::finding("the text does not have the field's width");
  }
}

struct Placement {
  int column, row, width;
};

// A field that fits on its row.
Placement FieldPlacement(fuzzing::FuzzBytes& in, int fixed_width = 0) {
  const int width = fixed_width ? fixed_width : in.in_range(1, 80);
  return {in.in_range(1, 81 - width), in.in_range(1, 25), width};
}

void EditOneField(int kind, fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  const bool dated = kind == 3 || kind == 4;
  const Placement at = FieldPlacement(in, dated ? 8 : 0);
  std::string text = in.text(in.in_range(0, 90));
  const std::size_t given = text.size();
  float field_number = static_cast<float>(in.in_range(-3, 9));
  fuzzing::script_keys(machine.keys, in.rest());
  const Memory before = Snapshot(machine.screen);
  const auto column = static_cast<float>(at.column), row = static_cast<float>(at.row);
  const auto width = static_cast<float>(at.width);
  switch (kind) {
    case 0:
      toolkit::EditTextField(column, row, width, text, field_number);
      break;
    case 1:
      toolkit::EditIntegerField(column, row, width, text, field_number);
      break;
    case 2:
      toolkit::EditDecimalField(column, row, width, text, field_number);
      break;
    case 3:
      toolkit::EditDateField(column, row, text, field_number);
      break;
    default:
      toolkit::EditTimeField(column, row, text, field_number);
      break;
  }
  // A date or time text longer than its 8 cells keeps its tail, as handed in.
  ExpectWidth(text, dated ? std::max<std::size_t>(8, given) : static_cast<std::size_t>(at.width));
  ExpectOnlyRows(before, machine.screen, at.row, at.row);
}

void EditForm(fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  auto kind = static_cast<float>(in.in_range(0, 6));
  const bool dated = kind == 4 || kind == 5;
  // Brackets stand one cell outside the field on each side.
  const Placement at = FieldPlacement(in, dated ? 8 : 0);
  if (at.column < 2 || at.column + at.width > 80) return;
  const int last = in.in_range(1, 26 - at.row);
  std::vector<std::string> values(1);
  const int given = in.in_range(0, last);
  for (int i = 0; i < given; ++i) values.push_back(in.text(in.in_range(0, 10)));
  auto count = static_cast<float>(given);
  fuzzing::script_keys(machine.keys, in.rest());
  const Memory before = Snapshot(machine.screen);
  auto row = static_cast<float>(at.row);
  auto width = static_cast<float>(at.width);
  toolkit::EditFieldList(static_cast<float>(at.column), row, width, static_cast<float>(last), count,
                         values, kind);
  ExpectOnlyRows(before, machine.screen, at.row, at.row + last - 1);
}

void Pick(fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  const int width = in.in_range(1, 78);
  const int height = in.in_range(1, 23);
  const int left = in.in_range(2, 80 - width);
  const int top = in.in_range(2, 25 - height);
  const auto count = static_cast<std::int16_t>(in.in_range(1, 40));
  std::vector<std::string> names(1);
  for (int i = 0; i < count; ++i) names.push_back(in.text(in.in_range(0, 12)));
  // The entry to start on is the caller's to keep inside the list.
  auto chosen = static_cast<float>(in.in_range(1, count));
  fuzzing::script_keys(machine.keys, in.rest());
  const Memory before = Snapshot(machine.screen);
  toolkit::PickFromList(names, count, static_cast<float>(left), static_cast<float>(top),
                        static_cast<float>(width), static_cast<float>(height), chosen);
  if (chosen < 0 || chosen > count || chosen != static_cast<float>(static_cast<int>(chosen)))
    fuzzing::finding("the pick list chose an entry it did not show");
  ExpectOnlyRows(before, machine.screen, top - 1, top + height);
}

// Items from 1, each as wide as the menu, as callers give them.
std::vector<std::string> MenuItems(fuzzing::FuzzBytes& in, int count, int width) {
  std::vector<std::string> items(1);
  for (int i = 0; i < count; ++i) {
    std::string item = in.text(in.in_range(0, width));
    item.resize(static_cast<std::size_t>(width), ' ');
    items.push_back(item);
  }
  return items;
}

void Choose(fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  const int count = in.in_range(1, 9);
  const int width = in.in_range(1, 40);
  const int left = in.in_range(1, 78 - width);
  const int top = in.in_range(1, 22 - count);
  const std::string title = in.text(in.in_range(0, width));
  const std::vector<std::string> items = MenuItems(in, count, width);
  auto choice = static_cast<float>(in.in_range(-1, 11));
  const auto colours = in.byte();
  fuzzing::script_keys(machine.keys, in.rest());
  const Memory before = Snapshot(machine.screen);
  toolkit::ChooseFromMenu(title, items, static_cast<float>(count), static_cast<float>(left),
                          static_cast<float>(top), colours & 15, colours >> 4 & 7,
                          colours >> 2 & 15, colours >> 5 & 7, choice);
  if (choice < 0 || choice > count || choice != static_cast<float>(static_cast<int>(choice)))
    fuzzing::finding("the menu chose an item it did not offer");
  ExpectOnlyRows(before, machine.screen, top, top + count + 3);
}

// Pixels outside [x1, x2] x [y1, y2] must stay as they were.
void ExpectOnlyPixels(const std::vector<std::uint8_t>& before,
                      const platform::GraphicsScreen& screen, int x1, int y1, int x2, int y2) {
  const auto pixels = screen.pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int x = static_cast<int>(i % platform::kGraphicsWidth);
    const int y = static_cast<int>(i / platform::kGraphicsWidth);
    const bool owned = x >= x1 && x <= x2 && y >= y1 && y <= y2;
    if (!owned && pixels[i] != before[i]) {
      std::fprintf(stderr, "pixel (%d, %d) changed, (%d, %d) to (%d, %d) owned\n", x, y, x1, y1, x2,
                   y2);
      fuzzing::finding("a pixel outside the menu's frame changed");
    }
  }
}

void ChooseGraphic(fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  platform::GraphicsScreen& screen = machine.graphics;
  screen.set_mode(350);
  screen.filled_box(0, 0, 639, 349, 5);
  screen.set_colour(in.byte());
  const int count = in.in_range(1, 12);
  const int width = in.in_range(1, 40);
  const int column = in.in_range(2, 79 - width);
  const int row = in.in_range(2, 23 - count);
  const std::string title = in.text(in.in_range(0, width));
  const std::vector<std::string> items = MenuItems(in, count, width);
  auto choice = static_cast<float>(in.in_range(-1, 14));
  fuzzing::script_keys(machine.keys, in.rest());
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  toolkit::ChooseFromGraphicMenu(title, items, static_cast<float>(count),
                                 static_cast<float>(column), static_cast<float>(row), choice);
  if (choice != -1 &&
      (choice < 1 || choice > count || choice != static_cast<float>(static_cast<int>(choice))))
    fuzzing::finding("the graphic menu chose an item it did not offer");
  // The frame's rectangle, as the menu draws and blanks it.
  ExpectOnlyPixels(before, screen, 8 * column - 13, 14 * row - 18, 8 * (column + width - 1) + 5,
                   14 * (count + row) + 18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::HeadlessMachine machine = platform::install_headless();
  for (std::size_t i = 0; i < machine.screen.memory().size(); ++i)
    machine.screen.memory()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  machine.screen.memory_written();
  fuzzing::FuzzBytes in(data, size);
  const int routine = in.byte() % 9;
  try {
    if (routine < 5) EditOneField(routine, in, machine);
    if (routine == 5) EditForm(in, machine);
    if (routine == 6) Pick(in, machine);
    if (routine == 7) Choose(in, machine);
    if (routine == 8) ChooseGraphic(in, machine);
  } catch (const platform::ScriptExhausted&) {
    fuzzing::finding("the edit did not end at Esc");
  } catch (const platform::FatalError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fuzzing::finding("a fatal error in a routine placed on the screen");
  }
  return 0;
}
