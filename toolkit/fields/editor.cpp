#include "toolkit/fields/editor.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "toolkit/common/clipped_text.h"
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/common.h>

namespace kalvent::toolkit {

namespace {

char& At(FieldVisit& visit, int pos) { return visit.text[static_cast<std::size_t>(pos - 1)]; }

// One position left or right, over the positions the field skips.
int Step(const FieldType& type, int pos, int direction) {
  // Moves at least once, then on over skipped positions: in a date, right from 2 gives 4 and left
  // from 4 gives 2.
  do {
    pos += direction;
  } while (type.Skips(pos));
  return pos;
}

void HandleKey(const FieldType& type, FieldVisit& visit, int key) {
  switch (key) {
    case platform::kKeyLeft:
      if (visit.pos > 1) visit.pos = Step(type, visit.pos, -1);
      break;
    case platform::kKeyRight:
      visit.pos = Step(type, visit.pos, +1);  // past the last position this ends the visit
      break;
    case platform::kKeyEnd:
      visit.pos = visit.width;
      break;
    case platform::kKeyHome:
      visit.pos = 1;
      break;
    case platform::kKeyUp:
      type.BeforeLeaving(visit.text);
      visit.Leave(visit.field_number - 1);
      break;
    case platform::kKeyDown:
      type.BeforeLeaving(visit.text);
      visit.Leave(visit.field_number + 1);
      break;
    case platform::kKeyEnter:
      type.Enter(visit);
      break;
    case platform::kKeyEsc:
      // Esc runs no BeforeLeaving and restores nothing; what was typed stays in the caller's text.
      visit.Leave(-1);
      break;
    case platform::kKeyBackspace:
      if (visit.pos > 1) {
        visit.pos = Step(type, visit.pos, -1);
        At(visit, visit.pos) = ' ';
      }
      break;
    default:
      if (type.Takes(key)) {
        // Typed over, never inserted; the last position typed moves one field on.
        At(visit, visit.pos) = static_cast<char>(key);
        visit.pos = Step(type, visit.pos, +1);
        if (visit.pos == visit.width + 1) visit.field_number += 1;
      } else if (const auto next = type.HandBack(key)) {
        visit.Leave(*next);
      }
      break;
  }
}

}  // namespace

void FitToWidth(std::string& text, int width) {
  text.resize(static_cast<std::size_t>(width < 0 ? 0 : width), ' ');
}

void EditField(const FieldType& type, float column, float row, int width, std::string& text,
               float& field_number) {
  // No field is wider than the screen holds cells: an infinite width would
  // otherwise cost gigabytes for one key.
  width = std::min(width, platform::kColumns * platform::kRows);
  FieldVisit visit{text, text, field_number, width};
  type.Prepare(text, width);
  const std::int64_t first_column = round_to_whole(column);
  const std::int64_t field_row = round_to_whole(row);
  // A text longer than the field (a date's tail) shows once, whole.
  WriteAsLine(field_row, first_column, text);
  while (!visit.done && visit.pos <= width) {
    const int key =
        WaitForKeyWithCursorMark(field_row, first_column + visit.pos - 1, At(visit, visit.pos));
    SoundKeyTone();
    HandleKey(type, visit, key);
    WriteAsLine(field_row, first_column,
                std::string_view(text).substr(0, static_cast<std::size_t>(width)));
  }
  if (const auto shown = type.Shown(text, width)) WriteAsLine(field_row, first_column, *shown);
}

}  // namespace kalvent::toolkit
