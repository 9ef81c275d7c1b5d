// The machine's keyboard with the last key noted, so that the tour can tell
// a form left with Esc from one finished (the form routines do not say).
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <kalvent/toolkit.h>

namespace kalvent::tour {

class KeyWatch : public platform::Keyboard {
 public:
  bool escaped() const { return last_ == platform::kKeyEsc; }

 private:
  friend class WatchedKeys;
  std::optional<int> next_key(std::chrono::milliseconds timeout) override;
  bool key_waiting() override { return inner_->key_pressed(); }

  std::unique_ptr<platform::Keyboard> inner_;
  int last_ = 0;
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
