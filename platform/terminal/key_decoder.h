// Turns the bytes a terminal sends into key codes. Fed one byte at a time
// and told the time, so the Esc timeout can be tested without waiting. An
// Esc followed within the timeout by a letter or a digit is Alt with it.
// Characters become the machine's code page's bytes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kalvent::platform {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultEscTimeout{50};

  explicit KeyDecoder(std::chrono::milliseconds esc_timeout = kDefaultEscTimeout);

  // One byte that arrived at `now`; completed key codes are appended to `keys`.
  void feed(unsigned char byte, Clock::time_point now, std::vector<int>& keys);
  // No byte arrived until `now`: an Esc (or an unfinished sequence) that has
  // waited its timeout since its last byte becomes key presses.
  void idle(Clock::time_point now, std::vector<int>& keys);
  // How many typed characters the code page lacks came since the last call;
  // they give no key.
  int take_refused() { return std::exchange(refused_, 0); }
  // When idle() could next yield a key; nullopt when nothing is pending.
  std::optional<Clock::time_point> deadline() const;

 private:
  void start(unsigned char byte, Clock::time_point now, std::vector<int>& keys);
  void continue_sequence(unsigned char byte, Clock::time_point now, std::vector<int>& keys);
  void continue_character(unsigned char byte, Clock::time_point now, std::vector<int>& keys);
  void give_up(std::vector<int>& keys);

  std::chrono::milliseconds esc_timeout_;
  std::string pending_;                // bytes of an unfinished escape sequence or UTF-8 character
  Clock::time_point pending_since_{};  // when the last of them arrived
  bool overlong_ = false;              // a sequence too long to be a key, skipped to its end
  bool alt_ = false;                   // another Esc came just before the pending one
  int refused_ = 0;
};

}  // namespace kalvent::platform
