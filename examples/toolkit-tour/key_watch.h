// The machine's keyboard with the last key noted, so that the tour can tell
// a form left with Esc from one finished (the form routines do not say).
#pragma once

#include <kalvent/toolkit.h>

#include <memory>
#include <string>

namespace kalvent::tour {

class KeyWatch : public platform::Keyboard {
 public:
  std::string read_nowait() override;
  char read_char() override;
  bool key_pressed() override { return inner_->key_pressed(); }

  bool escaped() const { return last_ == platform::kKeyEsc; }

 private:
  friend class WatchedKeys;
  std::unique_ptr<platform::Keyboard> inner_;
  int last_ = 0;
  bool extended_ = false;
};

// Puts a KeyWatch in front of the machine's keyboard for its lifetime.
class WatchedKeys {
 public:
  WatchedKeys();
  ~WatchedKeys();
  WatchedKeys(const WatchedKeys&) = delete;
  WatchedKeys& operator=(const WatchedKeys&) = delete;
  const KeyWatch& watch() const { return *watch_; }

 private:
  KeyWatch* watch_;
};

}  // namespace kalvent::tour
