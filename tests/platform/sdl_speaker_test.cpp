#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/tone_player.h"

namespace kalvent::platform {
namespace {

using Samples = std::vector<std::int16_t>;

TEST(SquareWave, HalfPeriodHighThenHalfPeriodLow) {
  Samples samples(16);
  const double phase = fill_square_wave(samples, 1000, 8000, 100, 0.0);
  EXPECT_EQ(samples, (Samples{100, 100, 100, 100, -100, -100, -100, -100, 100, 100, 100, 100, -100,
                              -100, -100, -100}));
  EXPECT_DOUBLE_EQ(phase, 0.0);
}

TEST(SquareWave, StartsWhereThePhaseStands) {
  Samples samples(6);
  // A period is 8 samples, so each adds 0.125. From 0.75 two samples finish the low half, four
  // make the high half, and 0.75 + 6 * 0.125 = 1.5 wraps to 0.5.
  const double phase = fill_square_wave(samples, 1000, 8000, 7, 0.75);
  EXPECT_EQ(samples, (Samples{-7, -7, 7, 7, 7, 7}));
  EXPECT_DOUBLE_EQ(phase, 0.5);
}

TEST(SquareWave, SignChangesEveryHalfPeriod) {
  // 300 Hz at 44100: a half period of 73.5 samples, so the changes alternate.
  const double frequency = 300;
  const int rate = 44100;
  Samples samples(rate);
  fill_square_wave(samples, frequency, rate, 1000, 0.0);
  std::vector<std::size_t> changes;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    ASSERT_EQ(std::abs(samples[i]), 1000) << i;
    if ((samples[i] > 0) != (samples[i - 1] > 0)) changes.push_back(i);
  }
  ASSERT_EQ(changes.size(), 599u);  // one second: 300 periods, the last change at its end is cut
  // The ideal points 73.5, 147 and 220.5 give changes at 74, 147 and 221. A half period rounded to
  // whole samples would drift away from them.
  const double half_period = rate / frequency / 2;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const double ideal = half_period * static_cast<double>(k + 1);
    // The first sample at or past the ideal point is the first of the new sign.
    EXPECT_EQ(changes[k], static_cast<std::size_t>(std::ceil(ideal))) << k;
  }
}

TEST(SquareWave, PhaseCarriesAcrossBuffers) {
  const double frequency = 440;
  const int rate = 48000;
  Samples whole(5000);
  const double whole_phase = fill_square_wave(whole, frequency, rate, 3000, 0.25);
  Samples pieces(5000);
  double phase = 0.25;
  std::size_t at = 0;
  // The lengths add up to 5000 and cut the wave inside half periods, where a phase lost between
  // buffers would show.
  for (std::size_t length : {1u, 333u, 1024u, 2u, 3640u}) {
    phase = fill_square_wave(std::span(pieces).subspan(at, length), frequency, rate, 3000, phase);
    at += length;
  }
  ASSERT_EQ(at, whole.size());
  EXPECT_EQ(pieces, whole);
  EXPECT_NEAR(phase, whole_phase, 1e-9);
}

TEST(SquareWave, SilenceWhereNoWaveCanBe) {
  // 4000 Hz is half the rate and already counts as too high.
  for (double frequency : {0.0, -50.0, 4000.0, 9000.0, std::nan("")}) {
    // Filled with 123 first, so that silence has to be written and not just left.
    Samples samples(8, 123);
    EXPECT_DOUBLE_EQ(fill_square_wave(samples, frequency, 8000, 100, 0.3), 0.3) << frequency;
    EXPECT_EQ(samples, Samples(8, 0)) << frequency;
  }
}

TEST(SquareWave, ToneLengthInSamples) {
  EXPECT_EQ(tone_samples(18.2, 44100), 44100u);
  // 0.2 / 18.2 * 48000 is 527.47, and the part sample is dropped.
  EXPECT_EQ(tone_samples(0.2, 48000), 527u);  // the key tone, about 11 ms
  EXPECT_EQ(tone_samples(1.0, 48000), 2637u);
  EXPECT_EQ(tone_samples(0, 48000), 0u);
  EXPECT_EQ(tone_samples(-3, 48000), 0u);
  EXPECT_EQ(tone_samples(std::nan(""), 48000), 0u);
}

// A speaker whose waits are recorded instead of slept.
struct RecordedSpeaker {
  // This body runs after speaker is built, so the driver name is set for the first tone but not
  // for the speaker's constructor.
  explicit RecordedSpeaker(const char* audio_driver) { setenv("SDL_AUDIODRIVER", audio_driver, 1); }
  double waited_seconds() const {
    double sum = 0;
    for (double w : waits) sum += w;
    return sum;
  }
  // Declared before speaker, so that it outlives the callback that writes to it.
  std::vector<double> waits;
  SdlSpeaker speaker{[this](std::chrono::duration<double> time) { waits.push_back(time.count()); }};
};

TEST(SdlSpeaker, ToneLastsItsTimeWithoutASoundDevice) {
  RecordedSpeaker recorded("no-such-driver");
  recorded.speaker.tone(300, 0.2);
  EXPECT_FALSE(recorded.speaker.audible());
  EXPECT_NEAR(recorded.waited_seconds(), 0.2 / 18.2, 1e-9);
  recorded.speaker.tone(1000, 36.4);
  EXPECT_NEAR(recorded.waited_seconds(), 0.2 / 18.2 + 2.0, 1e-9);
}

TEST(SdlSpeaker, ToneLastsItsTimeWhenPlayed) {
  // SDL's dummy driver takes the samples like a sound card would.
  RecordedSpeaker recorded("dummy");
  recorded.speaker.tone(300, 0.2);
  EXPECT_NEAR(recorded.waited_seconds(), 0.2 / 18.2, 1e-4);
  recorded.speaker.tone(440, 54.6);  // three seconds, queued piece by piece
  EXPECT_NEAR(recorded.waited_seconds(), 0.2 / 18.2 + 3.0, 1e-4);
  // One wait belongs to the short tone, so the long one took at least three.
  EXPECT_GT(recorded.waits.size(), 3u);
}

TEST(SdlSpeaker, NoTimeForNoTone) {
  RecordedSpeaker recorded("no-such-driver");
  recorded.speaker.tone(300, 0);
  recorded.speaker.tone(300, -1);
  EXPECT_TRUE(recorded.waits.empty());
}

// What a tone leaves on standard error when it goes to a file, as with
// `2>file`: played in a child, the speaker's first tone in that process.
std::string stderr_of_a_tone(const char* audio_driver) {
  char name[] = "/tmp/kalvent-tone-stderr-XXXXXX";
  const int file = ::mkstemp(name);
  if (file < 0) return "mkstemp failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(file, 2);
    if (audio_driver != nullptr) {
      ::setenv("SDL_AUDIODRIVER", audio_driver, 1);
    } else {
      ::unsetenv("SDL_AUDIODRIVER");
    }
    {
      SdlSpeaker speaker([](std::chrono::duration<double>) {});
      speaker.tone(300, 0.2);
    }
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  ::close(file);
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ::unlink(name);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child ended with " + std::to_string(status) + ": " + text.str();
  }
  return text.str();
}

// A machine without a sound card: ALSA, tried by SDL, has its complaints;
// they are the sound library's, not the program's, and stay out of the file.
TEST(SdlSpeaker, ATonePutsNothingOnStandardErrorInAFile) {
  EXPECT_EQ(stderr_of_a_tone("alsa"), "");
  EXPECT_EQ(stderr_of_a_tone(nullptr), "");  // whichever driver SDL picks
  EXPECT_EQ(stderr_of_a_tone("no-such-driver"), "");
}

}  // namespace
}  // namespace kalvent::platform
