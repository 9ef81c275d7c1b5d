#include "platform/sdl/tone_player.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl/audio_library.h"
#include "platform/terminal/stderr.h"

namespace kalvent::platform {

namespace {

constexpr int kWantedSampleRate = 48000;
// A square wave at full scale is harsh; the PC speaker was not loud either.
constexpr std::int16_t kAmplitude = 3000;
// Tones are queued in pieces of this length, one piece ahead of the wait, so
// that a long tone needs little memory and the device never runs dry.
constexpr double kPieceSeconds = 0.05;

void discard_log_message(void*, int, SDL_LogPriority, const char*) {}

void sleep_for(std::chrono::duration<double> time) { std::this_thread::sleep_for(time); }

}  // namespace

double fill_square_wave(std::span<std::int16_t> samples, double frequency_hz, int sample_rate,
                        std::int16_t amplitude, double phase) {
  if (!(frequency_hz > 0) || sample_rate <= 0 || frequency_hz >= sample_rate / 2.0) {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    return phase;
  }
  // Counted in periods times the rate, each sample's place from the start:
  // exact for whole frequencies, and a long tone does not drift.
  const double rate = sample_rate;
  const double start = (phase - std::floor(phase)) * rate;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double at = std::fmod(start + static_cast<double>(i) * frequency_hz, rate);
    samples[i] = at < rate / 2 ? amplitude : static_cast<std::int16_t>(-amplitude);
  }
  return std::fmod(start + static_cast<double>(samples.size()) * frequency_hz, rate) / rate;
}

std::size_t tone_samples(double ticks, int sample_rate) {
  if (!(ticks > 0) || !std::isfinite(ticks) || sample_rate <= 0) return 0;
  return static_cast<std::size_t>(std::llround(ticks / kTicksPerSecond * sample_rate));
}

SdlSpeaker::SdlSpeaker(Wait wait) : wait_(wait ? std::move(wait) : Wait(sleep_for)) {}

SdlSpeaker::~SdlSpeaker() {
  if (state_ != DeviceState::open) return;
  sdl_->CloseAudioDevice(device_);
  sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::tone(double frequency_hz, double ticks) {
  if (!(ticks > 0) || !std::isfinite(ticks)) return;
  if (state_ == DeviceState::untried) open_device();
  if (state_ != DeviceState::open) {
    wait_(std::chrono::duration<double>(ticks / kTicksPerSecond));
    return;
  }

  const std::size_t total = tone_samples(ticks, sample_rate_);
  const std::size_t piece = std::max<std::size_t>(
      1, static_cast<std::size_t>(kPieceSeconds * static_cast<double>(sample_rate_)));
  std::vector<std::int16_t> buffer(std::min(total, piece));
  auto queue_piece = [&](std::size_t count) {
    const std::span<std::int16_t> samples(buffer.data(), count);
    phase_ = fill_square_wave(samples, frequency_hz, sample_rate_, kAmplitude, phase_);
    // A queue that fails leaves the tone silent; it still takes its time.
    sdl_->QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
  };

  std::size_t queued = std::min(total, piece);
  queue_piece(queued);
  std::size_t played = 0;
  while (played < total) {
    const std::size_t current = std::min(piece, total - played);
    if (queued < total) {
      const std::size_t next = std::min(piece, total - queued);
      queue_piece(next);
      queued += next;
    }
    wait_(std::chrono::duration<double>(static_cast<double>(current) / sample_rate_));
    played += current;
  }
}

void SdlSpeaker::open_device() {
  state_ = DeviceState::unavailable;
  const SdlAudioLibrary* sdl = load_sdl_audio();
  if (sdl == nullptr) return;
  // Nothing but the display may write to the terminal, and signals belong to
  // the terminal backend.
  sdl->LogSetOutputFunction(discard_log_message, nullptr);
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Sound libraries (ALSA above all) complain on fd 2 while a device opens.
  const SilencedStderr quiet;
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return;

  SDL_AudioSpec wanted{};
  wanted.freq = kWantedSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device =
      sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0 || obtained.freq <= 0) {
    if (device != 0) sdl->CloseAudioDevice(device);
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  sdl_ = sdl;
  device_ = device;
  sample_rate_ = obtained.freq;
  sdl->PauseAudioDevice(device_, 0);
  state_ = DeviceState::open;
}

}  // namespace kalvent::platform
