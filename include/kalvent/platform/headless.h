// Headless backends for tests: scripted keys in, screen memory out, tones recorded.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>
#include <kalvent/platform/display.h>
#include <kalvent/platform/keyboard.h>
#include <kalvent/platform/speaker.h>
#include <kalvent/platform/timer.h>

namespace kalvent::platform {

// A test that reads past the end of its script fails at once instead of hanging.
class KALVENT_API ScriptExhausted : public std::logic_error {
 public:
  ScriptExhausted() : std::logic_error("the test read a key past the end of its script") {}
};

class KALVENT_API ScriptedKeyboard : public Keyboard {
 public:
  // Key codes (kKeyUp, 'a', ...).
  ScriptedKeyboard& press(int key_code);
  ScriptedKeyboard& type(std::string_view text);
  // Reads that find no key, as a poll loop sees between key presses.
  ScriptedKeyboard& idle(int reads);

  bool exhausted() const { return script_.empty(); }
  // Reads with a time limit that found nothing so far.
  int idle_reads() const { return idle_reads_; }

 private:
  // A read with a time limit takes the next entry; one without passes over
  // the reads that find nothing.
  std::optional<int> next_key(std::chrono::milliseconds timeout) override;
  // A read that finds nothing is taken as one look that saw no key; an
  // empty script sees no key either.
  bool key_waiting() override;

  // An empty entry is a read that finds nothing.
  std::deque<std::optional<int>> script_;
  int idle_reads_ = 0;
};

class KALVENT_API RecordingSpeaker : public Speaker {
 public:
  struct Tone {
    double frequency_hz;
    double ticks;
    bool operator==(const Tone&) const = default;
  };
  void tone(double frequency_hz, double ticks) override { tones.push_back({frequency_hz, ticks}); }
  std::vector<Tone> tones;
};

// Counts pauses and lets no time pass.
class KALVENT_API RecordingTimer : public Timer {
 public:
  void pause(std::chrono::microseconds time) override {
    ++pauses;
    total += time;
  }
  int pauses = 0;
  std::chrono::microseconds total{0};
};

class KALVENT_API NullDisplay : public Display {
 public:
  void refresh() override { ++refreshes; }
  void restore() override {}
  int refreshes = 0;
};

class TextScreen;
class GraphicsScreen;

// The machine reset to a fresh screen with headless backends, and typed
// handles on them for the test.
struct KALVENT_API HeadlessMachine {
  TextScreen& screen;
  ScriptedKeyboard& keys;
  RecordingSpeaker& speaker;
  NullDisplay& display;
  GraphicsScreen& graphics;
  RecordingTimer& timer;
};
KALVENT_API HeadlessMachine install_headless();

}  // namespace kalvent::platform
