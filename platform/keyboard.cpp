#include <utility>

#include <kalvent/platform/keyboard.h>
#include <kalvent/platform/keys.h>

namespace kalvent::platform {

std::optional<int> Keyboard::read_key(std::chrono::milliseconds timeout) {
  // Half a key is still in the buffer, as on DOS: its scan code comes as a
  // character of its own.
  if (scan_code_) return static_cast<unsigned char>(*std::exchange(scan_code_, std::nullopt));
  std::optional<int> key = next_key(timeout);
  while (!key && timeout < kNoWait) key = next_key(timeout);
  return key;
}

bool Keyboard::key_pressed() { return scan_code_.has_value() || key_waiting(); }

std::string Keyboard::read_nowait() {
  const std::optional<int> key = read_key(kNoWait);
  return key ? key_characters(*key) : std::string();
}

char Keyboard::read_char() {
  const int key = *read_key(kForever);
  if (key < 256) return static_cast<char>(key);
  scan_code_ = static_cast<char>(key - 256);
  return '\0';
}

}  // namespace kalvent::platform
