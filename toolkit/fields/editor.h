// The one editing loop of the field editors (text, numbers, dates, times).
// It draws the field, waits for keys with the flickering cursor mark, sounds
// the key tone, handles the keys every field shares and keeps the field
// number; a FieldType says only what a kind of field does differently, as a
// libform field type or a tvision validator does.
#pragma once

#include <optional>
#include <string>

namespace kalvent::toolkit {

// One visit of a field, as the loop and a field type's hooks see it.
struct FieldVisit {
  std::string& text;
  const std::string starting_text;  // as the caller gave it
  float& field_number;
  int width;
  int pos = 1;  // 1 .. width; width + 1 ends the visit
  bool done = false;

  void Leave(float next_field_number) {
    field_number = next_field_number;
    done = true;
  }
};

class FieldType {
 public:
  virtual ~FieldType() = default;

  // The caller's text in the form the field edits, before it is drawn.
  virtual void Prepare(std::string& text, int width) const = 0;
  // The characters typed over the one under the cursor.
  virtual bool Takes(int key) const = 0;
  // The field number a key outside the shared ones leaves with; none: the
  // key is ignored (after its tone).
  virtual std::optional<float> HandBack(int key) const = 0;

  // Positions the cursor steps over (a date's separators).
  virtual bool Skips(int /*pos*/) const { return false; }
  // Enter leaves one field on, unless a field does more with it.
  virtual void Enter(FieldVisit& visit) const { visit.Leave(visit.field_number + 1); }
  // Just before Up or Down leave the field.
  virtual void BeforeLeaving(std::string& /*text*/) const {}
  // What the field shows once the visit ends; none: the text as edited.
  virtual std::optional<std::string> Shown(const std::string& /*text*/, int /*width*/) const {
    return std::nullopt;
  }
};

// The field at (row, column), width cells wide; column and row are rounded
// halves to even.
void EditField(const FieldType& type, float column, float row, int width, std::string& text,
               float& field_number);

// Exactly width characters: padded with blanks or cut.
void FitToWidth(std::string& text, int width);

}  // namespace kalvent::toolkit
