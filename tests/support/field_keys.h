// Scripted keys for the field editor tests: a table row mixes key codes and
// texts typed one character at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <kalvent/platform/headless.h>

namespace kalvent::testing {

// A key press, or a text typed one character at a time.
struct Input {
  // Not explicit, so that tables can mix keys and texts.
  Input(int key) : key(key) {}
  Input(const char* text) : text(text) {}
  int key = 0;
  std::string text;
};

inline void Script(platform::ScriptedKeyboard& keys, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    if (input.text.empty()) {
      keys.press(input.key);
    } else {
      keys.type(input.text);
    }
  }
}

// Every key sounds the key tone once, so the number of key presses is the number of tones.
inline std::size_t KeyPresses(const std::vector<Input>& inputs) {
  std::size_t presses = 0;
  for (const Input& input : inputs) presses += input.text.empty() ? 1 : input.text.size();
  return presses;
}

// Every key press, refused or not, sounds the key tone once.
inline void ExpectOneKeyTonePerPress(const platform::RecordingSpeaker& speaker,
                                     const std::vector<Input>& inputs) {
  ASSERT_EQ(speaker.tones.size(), KeyPresses(inputs));
  for (const auto& tone : speaker.tones) {
    EXPECT_EQ(tone, (platform::RecordingSpeaker::Tone{300, 0.2}));
  }
}

}  // namespace kalvent::testing
