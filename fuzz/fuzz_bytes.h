// The fuzzer's bytes taken apart: small numbers for the parameters first,
// then the rest as text or as a key script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>

namespace kalvent::fuzzing {

class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool empty() const { return bytes_.empty(); }
  // 0 once the bytes are used up.
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const std::uint8_t first = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return first;
  }
  // A whole number from low to high, both included.
  int in_range(int low, int high) {
    const int span = high - low + 1;
    if (span <= 1) return low;
    const int raw = span > 256 ? (byte() << 8 | byte()) : byte();
    return low + raw % span;
  }
  std::string text(std::size_t count) {
    const std::size_t taken = count < bytes_.size() ? count : bytes_.size();
    std::string result(reinterpret_cast<const char*>(bytes_.data()), taken);
    bytes_ = bytes_.subspan(taken);
    return result;
  }
  std::string rest() { return text(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Keys an editor may see besides characters.
inline constexpr int kScriptKeys[] = {
    platform::kKeyUp,
    platform::kKeyDown,
    platform::kKeyLeft,
    platform::kKeyRight,
    platform::kKeyHome,
    platform::kKeyEnd,
    platform::kKeyPgUp,
    platform::kKeyPgDn,
    platform::kKeyIns,
    platform::kKeyDel,
    platform::kKeyEnter,
    platform::kKeyEnter,
    platform::kKeyBackspace,
    platform::kKeyTab,
    platform::kKeyEsc,
    256 + 15,
    platform::function_key(1),
    platform::function_key(2),
    platform::function_key(10),
    platform::function_key(12),
    0x1B,
    ' ',
    '.',
    '0',
    '5',
    '9',
    '-',
    ':',
    1,
    31,
    127,
};

// Every byte a key press: bytes below 32 pick a key of the table above, 0xFF
// is a poll that finds no key, any other byte is that character. Esc keys
// follow so that any editor that honours Esc ends before the script does.
inline void script_keys(platform::ScriptedKeyboard& keys, std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32) {
      keys.press(kScriptKeys[b % std::size(kScriptKeys)]);
    } else if (b == 0xFF) {
      keys.idle(1);
    } else {
      keys.press(b);
    }
  }
  for (int i = 0; i < 4; ++i) keys.press(platform::kKeyEsc);
}

// A finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace kalvent::fuzzing
