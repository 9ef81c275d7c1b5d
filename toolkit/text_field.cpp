/*
 * Runs a key loop that overtypes a fixed-width text and redraws it after every key. The loop ends
 * by the done flag or by the position passing the width, and field_number carries the outcome to
 * the caller.
 */
#include "toolkit/text_field.h"

#include <algorithm>
#include <cstddef>

#include "platform/keys.h"
#include "platform/machine.h"
#include "toolkit/key_input.h"
#include "toolkit/rounding.h"

namespace kalvent::toolkit {

namespace {

constexpr int kFirstTyped = 32;  // space
constexpr int kLastTyped = 122;  // "z": "{" and above are handed back to the caller

struct Field {
  int column;
  int row;
  int width;
};

void ShowField(const Field& field, const std::string& text) {
  auto& screen = platform::machine().screen();
  // locate takes the row first, the reverse of EditTextField's parameters.
  screen.locate(field.row, field.column);
  screen.write_line(text);
}

}  // namespace

void EditTextField(float column, float row, float width, std::string& text,
                   float& field_number) {
  const Field field{round_to_whole(column), round_to_whole(row),
                    std::max(round_to_whole(width), 0)};
  text.resize(static_cast<std::size_t>(field.width), ' ');

  int pos = 1;
  bool done = false;
  ShowField(field, text);
  // pos counts from 1, so the character is at pos - 1. A width of 0 skips the loop and leaves
  // field_number as it was.
  while (!done && pos <= field.width) {
    const char under = text[static_cast<std::size_t>(pos - 1)];
    const int key = WaitForKeyWithCursorMark(field.row, field.column + pos - 1, under);
    SoundKeyTone();
    switch (key) {
      case platform::kKeyLeft:
        if (pos > 1) --pos;
        break;
      case platform::kKeyRight:
        ++pos;  // past the last position this ends the edit
        break;
      case platform::kKeyEnd:
        pos = field.width;
        break;
      case platform::kKeyHome:
        pos = 1;
        break;
      case platform::kKeyUp:
        done = true;
        field_number -= 1;
        break;
      case platform::kKeyDown:
      case platform::kKeyEnter:
        done = true;
        field_number += 1;
        break;
      case platform::kKeyEsc:
        done = true;
        field_number = -1;
        break;
      case platform::kKeyBackspace:
        if (pos > 1) {
          --pos;
          // Blanks the character to the left without closing the gap: "ABC" at position 3 becomes
          // "A C" at position 2.
          text[static_cast<std::size_t>(pos - 1)] = ' ';
        }
        break;
      default:
        if (key >= kFirstTyped && key <= kLastTyped) {
          text[static_cast<std::size_t>(pos - 1)] = static_cast<char>(key);
          ++pos;
          // In a field of 5, typing at position 5 moves pos to 6 and ends the edit with a step
          // forward; Right ends it there without one.
          if (pos == field.width + 1) field_number += 1;
        } else {
          done = true;
          field_number = key;
        }
        break;
    }
    // Runs for the ending key too, so the last typed character is shown before the loop exits.
    ShowField(field, text);
  }
}

}  // namespace kalvent::toolkit
