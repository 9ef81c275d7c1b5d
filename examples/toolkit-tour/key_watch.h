// The machine's keyboard with the last key noted, so that the tour can tell
// a form left with Esc from one finished (the form routines do not say).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <kalvent/toolkit.h>

namespace kalvent::tour {

class KeyWatch : public platform::Keyboard {
 public:
  bool escaped() const { return last_ == platform::kKeyEsc; }

  // Run before each key wait while it is set, over what the routine has
  // drawn; an empty one ends it.
  void before_each_key(std::function<void()> paint) const { paint_ = std::move(paint); }

 private:
  friend class WatchedKeys;
  std::optional<int> next_key(std::chrono::milliseconds timeout) override;
  bool key_waiting() override;

  std::unique_ptr<platform::Keyboard> inner_;
  int last_ = 0;
  // The pages hold the watch as const: what is painted is no key state.
  mutable std::function<void()> paint_;
};

// A paint for the keys of one routine's call.
class PaintBeforeKeys {
 public:
  PaintBeforeKeys(const KeyWatch& keys, std::function<void()> paint) : keys_(keys) {
    keys_.before_each_key(std::move(paint));
  }
  ~PaintBeforeKeys() { keys_.before_each_key({}); }
  PaintBeforeKeys(const PaintBeforeKeys&) = delete;
  PaintBeforeKeys& operator=(const PaintBeforeKeys&) = delete;

 private:
  const KeyWatch& keys_;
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
