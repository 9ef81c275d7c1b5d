#include <algorithm>

#include "toolkit/fields/editor.h"
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::toolkit {

namespace {

constexpr int kFirstTyped = 32;  // space
constexpr int kLastTyped = 122;  // "z": "{" and above are handed back to the caller

// Any text of the width; every key it does not type goes back to the caller.
class TextFieldType final : public FieldType {
 public:
  void Prepare(std::string& text, int width) const override { FitToWidth(text, width); }
  bool Takes(int key) const override { return key >= kFirstTyped && key <= kLastTyped; }
  std::optional<float> HandBack(int key) const override { return static_cast<float>(key); }
};

}  // namespace

void EditTextField(float column, float row, float width, std::string& text, float& field_number) {
  EditField(TextFieldType{}, column, row, std::max(round_to_whole(width), 0), text, field_number);
}

}  // namespace kalvent::toolkit
