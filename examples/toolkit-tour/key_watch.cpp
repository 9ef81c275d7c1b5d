/*
 * Passes reads on to the inner keyboard, painting first and noting the key for escaped(); a
 * timeout leaves the earlier key noted.
 */
#include "key_watch.h"

namespace kalvent::tour {

std::optional<int> KeyWatch::next_key(std::chrono::milliseconds timeout) {
  if (paint_) paint_();
  const std::optional<int> key = inner_->read_key(timeout);
  if (key) last_ = *key;
  return key;
}

bool KeyWatch::key_waiting() {
  if (paint_) paint_();
  return inner_->key_pressed();
}

WatchedKeys::WatchedKeys() {
  auto watch = std::make_unique<KeyWatch>();
  // Taken before the move empties watch.
  watch_ = watch.get();
  watch_->inner_ = platform::machine().install(std::move(watch));
}

WatchedKeys::~WatchedKeys() { platform::machine().install(std::move(watch_->inner_)); }

}  // namespace kalvent::tour
