// The keyboard service. A backend gives whole key codes (keys.h); the reads
// of DOS, one or two characters a key, are made from them here, once for
// every backend.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

class KALVENT_API Keyboard {
 public:
  // Looks once and does not wait. The real backends pace a loop of such
  // looks (the screen is shown, up to a frame passes) so that it never spins.
  static constexpr std::chrono::milliseconds kNoWait{0};
  // Waits as long as it takes.
  static constexpr std::chrono::milliseconds kForever{-1};

  virtual ~Keyboard() = default;

  // The code of the next key, waiting up to `timeout` for one; nothing when
  // none came in that time. Never nothing with kForever.
  std::optional<int> read_key(std::chrono::milliseconds timeout);
  // Whether a key waits, without taking it and without waiting: for a
  // routine that goes on until a key comes. A backend that cannot look
  // ahead says no.
  bool key_pressed();

  // Does not wait: nothing, one character, or NUL and the scan code.
  std::string read_nowait();
  // Waits for one character and does not echo it. An extended key yields NUL
  // here and its scan code at the next read of either kind.
  char read_char();

 private:
  // What a backend provides: the next key code within `timeout` (kNoWait,
  // kForever or a time), and whether one waits.
  virtual std::optional<int> next_key(std::chrono::milliseconds timeout) = 0;
  virtual bool key_waiting() { return false; }

  // The second half of an extended key that read_char split.
  std::optional<char> scan_code_;
};

}  // namespace kalvent::platform
