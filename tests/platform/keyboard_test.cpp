// The keyboard as DOS programs read it, made from a backend's whole key codes.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <kalvent/platform/keyboard.h>
#include <kalvent/platform/keys.h>

namespace kalvent::platform {
namespace {

using std::chrono::milliseconds;

// Answers each read from a list and notes the time limit it was given.
class ListedKeys : public Keyboard {
 public:
  std::deque<std::optional<int>> answers;
  std::vector<milliseconds> timeouts;
  bool waiting = false;

 private:
  std::optional<int> next_key(milliseconds timeout) override {
    timeouts.push_back(timeout);
    const std::optional<int> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool key_waiting() override { return waiting; }
};

TEST(Keyboard, NonWaitingReadGivesNothingOneCharacterOrNulAndScanCode) {
  ListedKeys keys;
  keys.answers = {kKeyUp, 'a', std::nullopt, kKeyF12};
  EXPECT_EQ(keys.read_nowait(), std::string("\0H", 2));
  EXPECT_EQ(keys.read_nowait(), "a");
  EXPECT_EQ(keys.read_nowait(), "");
  EXPECT_EQ(keys.read_nowait(), key_characters(kKeyF12));
  EXPECT_EQ(keys.timeouts, std::vector<milliseconds>(4, Keyboard::kNoWait));
}

// As on DOS, the scan code stays in the buffer: the next read of either kind
// gets it as a character, and a look sees it.
TEST(Keyboard, ScanCodeLeftByAWaitingReadIsTheNextReadsCharacter) {
  ListedKeys keys;
  keys.answers = {kKeyDel, kKeyUp, kKeyHome};
  EXPECT_EQ(keys.read_char(), '\0');
  EXPECT_TRUE(keys.key_pressed()) << "the backend has no key, the buffer has";
  EXPECT_EQ(keys.read_nowait(), std::string(1, kKeyDel - 256));
  EXPECT_FALSE(keys.key_pressed());
  EXPECT_EQ(keys.read_char(), '\0');
  EXPECT_EQ(keys.read_key(Keyboard::kNoWait), kKeyUp - 256);
  EXPECT_EQ(keys.read_char(), '\0');
  EXPECT_EQ(keys.read_char(), kKeyHome - 256);
  EXPECT_EQ(keys.timeouts, std::vector<milliseconds>(3, Keyboard::kForever))
      << "a half key left over is no read of the backend";
}

TEST(Keyboard, WaitWithoutLimitGoesOnUntilAKeyAndOneWithALimitGivesUp) {
  ListedKeys keys;
  keys.answers = {std::nullopt, std::nullopt, 'x', std::nullopt};
  EXPECT_EQ(keys.read_key(Keyboard::kForever), 'x');
  EXPECT_EQ(keys.timeouts.size(), 3u);
  EXPECT_EQ(keys.read_key(milliseconds(40)), std::nullopt);
  EXPECT_EQ(keys.timeouts.back(), milliseconds(40));
  keys.waiting = true;
  EXPECT_TRUE(keys.key_pressed());
}

}  // namespace
}  // namespace kalvent::platform
