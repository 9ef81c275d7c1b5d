// The PC speaker through SDL2 audio: a square wave while a sound device
// opens, silence otherwise. Either way a tone takes its time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include <kalvent/platform/speaker.h>

namespace kalvent::platform {

struct SdlAudioLibrary;

// Square-wave samples at `sample_rate`, +amplitude for the first half of each
// period and -amplitude for the second. `phase` (0 to 1, a fraction of a
// period) is where the wave stands at the first sample; the result is where
// it stands after the last, so a tone can be filled buffer by buffer. A
// frequency of 0 or one the rate cannot carry (at or above half the rate)
// gives silence.
double fill_square_wave(std::span<std::int16_t> samples, double frequency_hz, int sample_rate,
                        std::int16_t amplitude, double phase);

// The number of samples a tone of `ticks` clock ticks lasts at `sample_rate`.
std::size_t tone_samples(double ticks, int sample_rate);

class SdlSpeaker : public Speaker {
 public:
  using Wait = std::function<void(std::chrono::duration<double>)>;

  // `wait` lets the tone's time pass; a sleep unless a test says otherwise.
  explicit SdlSpeaker(Wait wait = {});
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void tone(double frequency_hz, double ticks) override;

  // Whether tones are heard: the device opened at the first tone.
  bool audible() const { return device_ != 0; }

 private:
  enum class DeviceState { untried, open, unavailable };

  void open_device();

  Wait wait_;
  DeviceState state_ = DeviceState::untried;
  // Set while the device is open.
  const SdlAudioLibrary* sdl_ = nullptr;
  std::uint32_t device_ = 0;
  int sample_rate_ = 0;
  double phase_ = 0.0;
};

}  // namespace kalvent::platform
