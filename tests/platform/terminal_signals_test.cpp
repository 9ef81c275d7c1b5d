// The wake-up pipe of the terminal signals: every resize and every return
// from a stop reaches the display once, however they fall.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/terminal/signals.h"

namespace kalvent::platform {
namespace {

bool wake_pending(const TerminalSignals& signals) {
  pollfd fd{signals.wake_fd(), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

struct Seen {
  bool resized;
  bool continued;
  bool operator==(const Seen&) const = default;
};

Seen seen(const TerminalSignals::Events& events) { return {events.resized, events.continued}; }

// No terminal: the ending signals are not raised here, so nothing is restored.
EmergencyRestore no_terminal() { return {-1, {}, {}, {}, -1}; }

TEST(TerminalSignals, EachEventReachesTheNextTakeOnceAndOnlyOnce) {
  TerminalSignals signals(no_terminal());
  EXPECT_FALSE(wake_pending(signals));
  EXPECT_EQ(seen(signals.take_events()), (Seen{false, false}));

  struct Case {
    std::vector<int> raised;
    Seen expected;
  };
  const std::vector<Case> cases = {
      {{SIGWINCH}, {true, false}},
      {{SIGCONT}, {false, true}},
      {{SIGWINCH, SIGCONT, SIGWINCH}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raised.size());
    for (const int signal : c.raised) ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(wake_pending(signals));
    EXPECT_EQ(seen(signals.take_events()), c.expected);
    // Taken: the pipe is empty and a second take finds nothing.
    EXPECT_FALSE(wake_pending(signals));
    EXPECT_EQ(seen(signals.take_events()), (Seen{false, false}));
  }
}

TEST(TerminalSignals, ManyResizesBeforeATakeAreOneEvent) {
  TerminalSignals signals(no_terminal());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(::raise(SIGWINCH), 0);
  EXPECT_EQ(seen(signals.take_events()), (Seen{true, false}));
  EXPECT_FALSE(wake_pending(signals));
}

TEST(TerminalSignals, AnEventOnlyCountsWhenItsWakeUpIsRead) {
  TerminalSignals signals(no_terminal());
  ASSERT_EQ(::raise(SIGWINCH), 0);
  // Whoever empties the pipe takes the event with it: there is no second
  // record of it that could be cleared after a new one came in.
  char byte = 0;
  ASSERT_EQ(::read(signals.wake_fd(), &byte, 1), 1);
  EXPECT_EQ(seen(signals.take_events()), (Seen{false, false}));
}

}  // namespace
}  // namespace kalvent::platform
