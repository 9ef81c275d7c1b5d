#include "key_watch.h"

namespace kalvent::tour {

std::string KeyWatch::read_nowait() {
  std::string key = inner_->read_nowait();
  if (!key.empty()) last_ = platform::key_code_of(key);
  return key;
}

char KeyWatch::read_char() {
  const char c = inner_->read_char();
  if (extended_) {
    last_ = 256 + static_cast<unsigned char>(c);
    extended_ = false;
  } else if (c == '\0') {
    extended_ = true;
  } else {
    last_ = static_cast<unsigned char>(c);
  }
  return c;
}

WatchedKeys::WatchedKeys() {
  auto watch = std::make_unique<KeyWatch>();
  watch_ = watch.get();
  watch_->inner_ = platform::machine().install(std::move(watch));
}

WatchedKeys::~WatchedKeys() { platform::machine().install(std::move(watch_->inner_)); }

}  // namespace kalvent::tour
