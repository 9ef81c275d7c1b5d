// Every field editor, the field list form, the pick list and both menus over
// arbitrary key scripts and placements on the screen: the edit ends (Esc
// keys follow every script, and reading past them is a finding), the text
// comes back as wide as its field, the choice is one that was offered, and
// nothing outside the rows the routine owns changes. For the five field
// editors a model worked from their key tables gives what the script makes
// of the starting text: the text, the field number, how many keys the edit
// takes (each with its tone), and the field as the screen shows it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "screen_snapshot.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/file_choice.h>
#include <kalvent/toolkit/menus.h>

namespace {

using namespace kalvent;
using Memory = fuzzing::ScreenMemory;
using fuzzing::Snapshot;

// Rows from 1, both included.
void ExpectOnlyRows(const Memory& before, const platform::TextScreen& screen, int first, int last) {
  // A text row is 80 cells of two bytes, 160 in all: offset 3999 falls in row 25, and offset 4000
  // starts what lies past the 25 rows. No routine owns that part, so a change there is a finding
  // whatever first and last say.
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
  // A fixed_width of 0 draws the width from the input. The column's range follows from it, so the
  // last cell is at most column 80: a width of 80 leaves column 1, a width of 8 leaves 1 to 73.
  const int width = fixed_width ? fixed_width : in.in_range(1, 80);
  return {in.in_range(1, 81 - width), in.in_range(1, 25), width};
}

// The key codes of a script as fuzzing::script_keys presses them; 0 is a
// poll that finds no key.
std::vector<int> ScriptCodes(std::string_view bytes) {
  // This mapping must agree with fuzzing::script_keys, or the same bytes mean different keys here
  // and in the form and menu runs.
  std::vector<int> codes;
  for (const char c : bytes) {
    // Without the unsigned cast, a byte from 0x80 up would be negative where char is signed, and
    // would index kScriptKeys with a negative number.
    const auto b = static_cast<unsigned char>(c);
    codes.push_back(b < 32      ? fuzzing::kScriptKeys[b % std::size(fuzzing::kScriptKeys)]
                    : b == 0xFF ? 0
                                : b);
  }
  // The model reads the script without a bounds check. It stays inside because these codes are not
  // 0, which stops the skipping of idle polls, and because the first Esc ends its loop.
  for (int i = 0; i < 4; ++i) codes.push_back(platform::kKeyEsc);
  return codes;
}

// The order is fixed by EditOneField, which casts its kind of 0 to 4 to this type and switches on
// the same numbers.
enum class Field { kText, kInteger, kDecimal, kDate, kTime };

// What ModelEdit predicts for one edit. Idle polls are left out of keys, while a key the field
// ignores counts.
struct Edited {
  std::string text;
  float field_number;
  int keys = 0;  // key presses the edit took
};

// The value of a digit group is 0 exactly when its number has no digit but
// 0: blanks skipped, a sign, digits and a point, up to what cannot go on.
bool ReadsAsZero(std::string_view group) {
  // For example " 0", "- " and "x5" read as 0, the last because reading stops at the x, while "-5"
  // does not. Such characters can be there because the starting text is arbitrary.
  bool sign = false, point = false;
  for (const char c : group) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !point) {
      sign = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c >= '1' && c <= '9') {
      return false;
    } else if (c != '0') {
      break;
    }
    // Reached after a sign, a point or a 0, but not after a blank. So " -5" still has its sign
    // accepted, while in "0-" the minus ends the number.
    sign = true;  // a sign only leads
  }
  return true;
}

// The editors' key tables, worked through by hand.
Edited ModelEdit(Field kind, std::string text, int width, float field_number,
                 const std::vector<int>& script) {
  using namespace platform;
  const bool dated = kind == Field::kDate || kind == Field::kTime;
  // Kept as handed in, before any padding or separators, since Enter in a date or time puts
  // characters of this text back.
  const std::string starting = text;
  if (dated) {
    width = 8;
    // A text shorter than 8 is dropped whole rather than padded; one that is longer keeps its tail
    // behind the 8 cells. Either way indexes 2 and 5 exist for the separators.
    if (text.size() < 8) text.assign(8, ' ');
    text[2] = text[5] = kind == Field::kDate ? '-' : ':';
  } else {
    // The number fields lose their leading blanks. A text of blanks alone gives npos, which min
    // cuts to the size, so all of it is erased and the resize below fills the field with blanks.
    if (kind != Field::kText) text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    text.resize(static_cast<std::size_t>(width), ' ');
  }
  // Positions count from 1, so the separators stand at 3 and 6 and are jumped in either direction:
  // 2 goes right to 4, and 4 goes left to 2.
  const auto step = [&](int pos, int by) {
    pos += by;
    if (dated && (pos == 3 || pos == 6)) pos += by;
    return pos;
  };
  const auto zeros = [&] { std::replace(text.begin(), text.begin() + 8, ' ', '0'); };
  Edited edited{"", field_number};
  // A reference into the result, so each change of number below is already stored in edited when
  // the loop ends.
  float& number = edited.field_number;
  int pos = 1;
  bool done = false;
  // The count goes up after the body, so the key that ends the edit is included: Esc as the first
  // key gives 1. The edit also ends when the position passes the width.
  for (std::size_t next = 0; !done && pos <= width; ++edited.keys) {
    while (script[next] == 0) ++next;
    const int key = script[next++];
    char& at = text[static_cast<std::size_t>(pos - 1)];
    if (key == kKeyLeft) {
      if (pos > 1) pos = step(pos, -1);
    } else if (key == kKeyRight) {
      // Right on the last cell moves past the width and ends the edit with the field number
      // unchanged, unlike a character typed there.
      pos = step(pos, +1);
    } else if (key == kKeyEnd) {
      pos = width;
    } else if (key == kKeyHome) {
      pos = 1;
    } else if (key == kKeyUp || key == kKeyDown) {
      // Up and Down turn the blanks of the first 8 characters into zeros: "1 -02-  " leaves as
      // "10-02-00". Esc and Enter leave blanks alone.
      if (dated) zeros();
      number += key == kKeyUp ? -1 : 1;
      done = true;
    } else if (key == kKeyEsc) {
      number = -1;
      done = true;
    } else if (key == kKeyBackspace) {
      // In the first cell the key does nothing but is still counted. Elsewhere the cell to the
      // left is blanked and the text after it does not move up; from position 4 of a date that is
      // cell 2.
      if (pos > 1) {
        pos = step(pos, -1);
        text[static_cast<std::size_t>(pos - 1)] = ' ';
      }
    } else if (key == kKeyEnter && dated) {
      // The group takes back the caller's characters when it reads as 0.
      const int start = pos <= 2 ? 1 : pos <= 5 ? 4 : 7;
      const auto from = static_cast<std::size_t>(start - 1);
      // With the starting text "7" the field begins blank, so Enter in the first group finds 0 and
      // puts the "7" back. Only as many characters as the starting text has there are replaced, so
      // the length of the text stays.
      if (ReadsAsZero(std::string_view(text).substr(from, 2))) {
        const std::string back = starting.size() > from ? starting.substr(from, 2) : "";
        text.replace(from, back.size(), back);
      }
      if (start == 7) {
        number += 1;
        done = true;
      } else {
        // Enter in the first or second group moves on to the next one, from 1 to 4 or from 4 to 7,
        // and leaves the field number alone.
        pos = start + 3;
      }
    } else if (key == kKeyEnter) {
      number += 1;
      done = true;
    } else if (kind == Field::kText ? key >= 32 && key <= 122
               : dated              ? key >= '0' && key <= '9'
                                    : (key >= '0' && key <= '9') || key == ' ' ||
                             (kind == Field::kDecimal && key == '.')) {
      // Typing overwrites the cell; nothing is inserted or shifted.
      at = static_cast<char>(key);
      pos = step(pos, +1);
      // Filling the last cell counts as going on to the next field, as Enter does. The loop then
      // ends by its own condition, without done.
      if (pos == width + 1) number += 1;
    } else if (kind == Field::kText || (kind == Field::kInteger && key > 256)) {
      // The key code itself becomes the field number, so the caller can tell which key ended the
      // edit: "{" in a text field gives 123. An integer field does this for codes above 256 and
      // ignores other keys it cannot use, and a decimal field ignores them all.
      number = static_cast<float>(key);
      done = true;
    } else if (dated && key == kKeyIns) {
      number = -2;
      done = true;
    }
  }
  edited.text = text;
  return edited;
}

// Runs one field editor and the model on the same start and the same keys, then compares text,
// field number, tones, keys left over and screen cells.
void EditOneField(int kind, fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  const bool dated = kind == 3 || kind == 4;
  const Placement at = FieldPlacement(in, dated ? 8 : 0);
  // Up to 90 characters, more than the widest field, so that texts which must be cut are tried as
  // well as short ones.
  std::string text = in.text(in.in_range(0, 90));
  const std::size_t given = text.size();
  float field_number = static_cast<float>(in.in_range(-3, 9));
  const std::vector<int> script = ScriptCodes(in.rest());
  // The keys are pressed from the decoded codes, not from the raw bytes, so the editor and the
  // model work through one and the same list.
  for (const int code : script) {
    if (code == 0) {
      machine.keys.idle(1);
    } else {
      machine.keys.press(code);
    }
  }
  // The model must run before the editor, which changes text and field_number in place; ModelEdit
  // works on copies of both.
  const Edited model = ModelEdit(static_cast<Field>(kind), text, at.width, field_number, script);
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
  const auto wrong = [&](const char* what) {
    std::fprintf(stderr, "kind %d: '%s' and %g after %d keys, the model '%s' and %g after %d\n",
                 kind, text.c_str(), field_number, static_cast<int>(machine.speaker.tones.size()),
                 model.text.c_str(), model.field_number, model.keys);
    fuzzing::finding(what);
  };
  // The exact comparison of floats below is sound because the numbers are small whole values,
  // which a float holds exactly.
  if (text != model.text) wrong("the edited text is not the model's");
  if (field_number != model.field_number) wrong("the field number is not the model's");
  if (machine.speaker.tones.size() != static_cast<std::size_t>(model.keys))
    wrong("the edit took another number of keys, or sounded another number of tones");
  // Counts the presses still queued; an idle poll reads as empty and is not counted. With 5 keys
  // and the 4 Esc keys in the script and an edit that ends at the third, 6 must be left.
  int left = 0;
  while (!machine.keys.exhausted()) left += machine.keys.read_nowait().empty() ? 0 : 1;
  const auto pressed = std::count_if(script.begin(), script.end(), [](int c) { return c != 0; });
  if (left != pressed - model.keys) wrong("the edit took another number of keys");
  // The text and date fields show their text; the number fields, the value.
  if (kind == 1 || kind == 2) return;
  const auto cells = static_cast<std::size_t>(at.width);
  for (std::size_t i = 0; i < cells; ++i) {
    // The character is the first byte of a cell and its colour the second, so row 2, column 3
    // starts at 160 + 4 = 164 and the next character is at 166.
    const std::size_t cell =
        static_cast<std::size_t>((at.row - 1) * 160 + 2 * (at.column - 1)) + 2 * i;
    if (machine.screen.memory()[cell] != static_cast<std::uint8_t>(model.text[i]))
      wrong("the field does not show the edited text");
  }
}

void EditForm(fuzzing::FuzzBytes& in, platform::HeadlessMachine& machine) {
  auto kind = static_cast<float>(in.in_range(0, 6));
  // The form numbers its kinds differently from EditOneField: the 8-cell fields are 4 and 5 here,
  // 3 and 4 there.
  const bool dated = kind == 4 || kind == 5;
  // Brackets stand one cell outside the field on each side.
  const Placement at = FieldPlacement(in, dated ? 8 : 0);
  // The closing bracket stands at column + width, so a field that starts in column 1 or ends in
  // column 80 has no room for its brackets and the input is passed over.
  if (at.column < 2 || at.column + at.width > 80) return;
  // The form takes one row for each field, and this range keeps the last of them, at.row + last -
  // 1, at row 25 or above.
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
  // The ranges leave a border of one cell around the list on the screen: a width of 78 allows just
  // left = 2, with the right border in column 80, and top + height is at most 25.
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
  // A choice of 0 is accepted beside 1 to count. The cast drops a fraction, so the last test
  // refuses a value such as 2.5.
  if (chosen < 0 || chosen > count || chosen != static_cast<float>(static_cast<int>(chosen)))
    fuzzing::finding("the pick list chose an entry it did not show");
  ExpectOnlyRows(before, machine.screen, top - 1, top + height);
}

// Items from 1, each as wide as the menu, as callers give them.
std::vector<std::string> MenuItems(fuzzing::FuzzBytes& in, int count, int width) {
  // Index 0 is a filler, since the menus count their items from 1.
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
  // The menu owns count + 3 rows below its top row: 9 items allow a top of at most 13, which puts
  // the last row at 25.
  const int top = in.in_range(1, 22 - count);
  const std::string title = in.text(in.in_range(0, width));
  const std::vector<std::string> items = MenuItems(in, count, width);
  // The starting choice may lie outside the items on either side, and the menu must still end on a
  // valid one.
  auto choice = static_cast<float>(in.in_range(-1, 11));
  // One byte gives all four colour arguments from overlapping bits, two of 0 to 15 and two of 0 to
  // 7: 0xB6 gives 6, 3, 13 and 5.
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
  // The screen is filled with a colour other than 0, so that blanking outside the frame shows up
  // as a change.
  screen.filled_box(0, 0, 639, 349, 5);
  screen.set_colour(in.byte());
  const int count = in.in_range(1, 12);
  const int width = in.in_range(1, 40);
  // These ranges keep the whole frame on the 640 by 350 screen: its left edge is at least 3 and
  // its top 10, its right edge at most 629 and its bottom 340.
  const int column = in.in_range(2, 79 - width);
  const int row = in.in_range(2, 23 - count);
  const std::string title = in.text(in.in_range(0, width));
  const std::vector<std::string> items = MenuItems(in, count, width);
  auto choice = static_cast<float>(in.in_range(-1, 14));
  fuzzing::script_keys(machine.keys, in.rest());
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  toolkit::ChooseFromGraphicMenu(title, items, static_cast<float>(count),
                                 static_cast<float>(column), static_cast<float>(row), choice);
  // Here -1 is the one value accepted outside 1 to count; 0 is a finding, unlike in the text menu.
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
  // Neighbouring bytes differ by 7, and i / 256 keeps the pattern from repeating every 256 bytes:
  // byte 0 holds 0, byte 256 holds 1. Cells that were cleared or moved therefore tend to differ
  // from the snapshot.
  for (std::size_t i = 0; i < machine.screen.memory().size(); ++i)
    machine.screen.memory()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  machine.screen.memory_written();
  fuzzing::FuzzBytes in(data, size);
  // The first byte picks the routine, and 0 to 4 are passed on as the kind of field. The routines
  // take their script from in.rest() after their other draws, so reordering draws changes what a
  // saved input does.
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
