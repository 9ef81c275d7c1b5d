// Standard error pointed away from the terminal while the screen is up, so
// that libraries' messages (ALSA's, when a machine has no sound card) never
// land in the picture.
#pragma once

namespace kalvent::platform {

class SilencedStderr {
 public:
  // Silences fd 2 only when it is a terminal; a log file keeps its messages.
  SilencedStderr();
  ~SilencedStderr();
  SilencedStderr(const SilencedStderr&) = delete;
  SilencedStderr& operator=(const SilencedStderr&) = delete;

  void give_back();
  void silence();
  // The real standard error, kept while silenced; -1 when fd 2 was left alone.
  int saved_fd() const { return saved_fd_; }

 private:
  int saved_fd_ = -1;
  bool silenced_ = false;
};

}  // namespace kalvent::platform
