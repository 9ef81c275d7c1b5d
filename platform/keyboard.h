// The keyboard service.
#pragma once

#include <string>

namespace kalvent::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Does not wait: nothing, one character, or NUL and the scan code. The real
  // backend paces a loop of such reads so that it never spins.
  virtual std::string read_nowait() = 0;
  // Waits for one character and does not echo it. An extended key yields NUL
  // here and its scan code at the next read.
  virtual char read_char() = 0;
  // Whether a key waits, without taking it and without waiting: for a
  // routine that goes on until a key comes. A backend that cannot look
  // ahead says no.
  virtual bool key_pressed() { return false; }
};

}  // namespace kalvent::platform
