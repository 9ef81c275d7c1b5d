/*
 * Edits whole and decimal numbers as plain text in a field of the caller's width. Both entry
 * functions go through EditNumberField, which hands the shared loop a NumberFieldType; its kind
 * decides whether a decimal point is taken and whether extended keys end the visit. The number is
 * typed from the left and shown right-aligned once the visit is over.
 */
#include <algorithm>
#include <cstddef>

#include "toolkit/fields/editor.h"
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {

namespace {

constexpr int kFirstExtendedKey = 257;

class NumberFieldType final : public FieldType {
 public:
  enum class Kind { kWhole, kDecimal };
  explicit NumberFieldType(Kind kind) : kind_(kind) {}

  void Prepare(std::string& text, int width) const override {
    // An all-blank text gives npos, which min turns into its full length, so everything is erased
    // before the padding.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    FitToWidth(text, width);
  }
  bool Takes(int key) const override {
    return (key >= '0' && key <= '9') || key == ' ' || (kind_ == Kind::kDecimal && key == '.');
  }
  std::optional<float> HandBack(int key) const override {
    // The key code itself becomes the field number, so a caller must expect values far beyond its
    // last field.
    if (kind_ == Kind::kWhole && key >= kFirstExtendedKey) return static_cast<float>(key);
    return std::nullopt;
  }
  // The value right-aligned; a full field loses the value text's leading blank.
  std::optional<std::string> Shown(const std::string& text, int width) const override {
    // At width 5, five blanks and " 42" make eight characters, of which the last five are "   42";
    // at width 2 just "42" remains.
    const std::string shown =
        std::string(static_cast<std::size_t>(width), ' ') + NumberText(NumberFromText(text));
    return shown.substr(shown.size() - static_cast<std::size_t>(width));
  }

 private:
  Kind kind_;
};

void EditNumberField(NumberFieldType::Kind kind, float column, float row, float width,
                     std::string& text, float& field_number) {
  EditField(NumberFieldType(kind), column, row, std::max(round_to_whole(width), 0), text,
            field_number);
}

}  // namespace

void EditIntegerField(float column, float row, float width, std::string& text,
                      float& field_number) {
  EditNumberField(NumberFieldType::Kind::kWhole, column, row, width, text, field_number);
}

void EditDecimalField(float column, float row, float width, std::string& text,
                      float& field_number) {
  EditNumberField(NumberFieldType::Kind::kDecimal, column, row, width, text, field_number);
}

}  // namespace kalvent::toolkit
