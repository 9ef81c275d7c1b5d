// The terminal keyboard and display over a socket pair standing in for the
// terminal: keys written at one end, frames read back there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/terminal/codes.h"
#include "platform/terminal/key_reader.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/signals.h"
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {
namespace {

class TerminalKeyboardTest : public ::testing::Test {
 protected:
  TerminalKeyboardTest() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    tty_ = fds[0];
    far_end_ = fds[1];
    ::fcntl(far_end_, F_SETFL, O_NONBLOCK);
    signals_.emplace(EmergencyRestore{tty_, {}, {}, {}, -1});
    display_.emplace(screen_, tty_, ansi_terminal_codes(), *signals_, [] { std::abort(); });
    keyboard_.emplace(tty_, signals_->wake_fd(), *display_);
    display_->enter();
    sent();
  }
  ~TerminalKeyboardTest() override {
    keyboard_.reset();
    display_.reset();
    signals_.reset();
    ::close(tty_);
    ::close(far_end_);
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(far_end_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the display has sent since the last call.
  std::string sent() {
    std::string out;
    char bytes[8192];
    ssize_t n = 0;
    while ((n = ::read(far_end_, bytes, sizeof bytes)) > 0)
      out.append(bytes, static_cast<std::size_t>(n));
    return out;
  }

  TextScreen screen_;
  int tty_ = -1;
  int far_end_ = -1;
  std::optional<TerminalSignals> signals_;
  std::optional<TerminalDisplay> display_;
  std::optional<TerminalKeyboard> keyboard_;
};

TEST_F(TerminalKeyboardTest, NonWaitingReadGivesNothingOneCharacterOrNulAndScanCode) {
  EXPECT_EQ(keyboard_->read_nowait(), "");
  type("a\x1b[A\x1b[6~\r");
  EXPECT_EQ(keyboard_->read_nowait(), "a");
  EXPECT_EQ(keyboard_->read_nowait(), key_characters(kKeyUp));
  EXPECT_EQ(keyboard_->read_nowait(), key_characters(kKeyPgDn));
  EXPECT_EQ(keyboard_->read_nowait(), "\r");
  EXPECT_EQ(keyboard_->read_nowait(), "");
}

TEST_F(TerminalKeyboardTest, WaitingReadGivesAnExtendedKeyAsNulThenScanCode) {
  type("\x1b[Bx");
  EXPECT_EQ(keyboard_->read_char(), '\0');
  EXPECT_EQ(keyboard_->read_char(), static_cast<char>(kKeyDown - 256));
  EXPECT_EQ(keyboard_->read_char(), 'x');
}

TEST_F(TerminalKeyboardTest, KeyReadsGiveWholeCodesAndAWaitWithALimitEnds) {
  type("\x1b[Hz");
  EXPECT_EQ(keyboard_->read_key(Keyboard::kNoWait), kKeyHome);
  EXPECT_EQ(keyboard_->read_key(std::chrono::milliseconds(20)), 'z');
  EXPECT_EQ(keyboard_->read_key(std::chrono::milliseconds(1)), std::nullopt);
  // A wait, with a limit or without, takes a lone Esc as the key once its
  // time is up.
  type("\x1b");
  EXPECT_EQ(keyboard_->read_key(std::chrono::seconds(5)), kKeyEsc);
  type("\x1b");
  EXPECT_EQ(keyboard_->read_key(Keyboard::kForever), kKeyEsc);
}

TEST_F(TerminalKeyboardTest, UnicodeInputArrivesAsCp437) {
  type("\xC3\xA9");  // é
  EXPECT_EQ(keyboard_->read_char(), '\x82');
}

TEST_F(TerminalKeyboardTest, ModifiedKeysArriveAsTheirExtendedCodes) {
  type(
      "\x1bx\x1b[1;2P\x1b[15;5~\x1b"
      "1");
  for (const int key : {301, kKeyShiftF1, function_key(5, Held::kCtrl), kKeyAlt1}) {
    EXPECT_EQ(keyboard_->read_nowait(), key_characters(key)) << key;
  }
  EXPECT_EQ(keyboard_->read_nowait(), "");
}

TEST_F(TerminalKeyboardTest, LoneEscBecomesAKeyAfterItsTimeout) {
  type("\x1b");
  std::string key;
  for (int read = 0; read < 1000 && key.empty(); ++read) key = keyboard_->read_nowait();
  EXPECT_EQ(key, "\x1b");
}

TEST_F(TerminalKeyboardTest, WaitingReadShowsTheScreenBeforeItWaits) {
  screen_.locate(3, 4);
  screen_.write("Z");
  type("k");
  EXPECT_EQ(keyboard_->read_char(), 'k');
  EXPECT_EQ(sent(), "\x1b[3;4HZ");
}

TEST_F(TerminalKeyboardTest, PollingLoopGetsTheScreenShownWithoutAKey) {
  screen_.locate(5, 6);
  screen_.write("Q");
  std::string out;
  for (int read = 0; read < 100 && out.empty(); ++read) {
    EXPECT_EQ(keyboard_->read_nowait(), "");
    out = sent();
  }
  EXPECT_EQ(out, "\x1b[5;6HQ");
}

// A field editor's key wait: the mark, then the character, then a look at
// the keyboard, over and over.
TEST_F(TerminalKeyboardTest, FlickeringMarkShowsInSomeFramesAndNotInOthers) {
  screen_.locate(7, 22);
  screen_.write("a");
  sent();
  std::string out;
  for (int read = 0; read < 12; ++read) {
    screen_.locate(7, 22);
    screen_.write("\xFE");
    screen_.locate(7, 22);
    screen_.write("a");
    EXPECT_EQ(keyboard_->read_nowait(), "");
    out += sent();
  }
  EXPECT_NE(out.find("\x1b[7;22H\xE2\x96\xA0"), std::string::npos) << "the mark never showed";
  EXPECT_NE(out.find("\x1b[7;22Ha"), std::string::npos) << "the character never showed";
}

// A wait without a limit that starts while a frame has caught a cell in its
// other face (a field's mark just left) shows the cell's own face before it
// sleeps: no frame would come to fix it. The lone Esc ends the wait only
// after its timeout, longer than a frame.
TEST_F(TerminalKeyboardTest, WaitWithoutLimitLeavesNoCellInItsOtherFace) {
  screen_.locate(7, 22);
  screen_.write("a");
  display_->refresh();
  sent();
  screen_.locate(7, 22);
  screen_.write("\xFE");
  screen_.locate(7, 22);
  screen_.write("a");
  type("\x1b");
  EXPECT_EQ(keyboard_->read_key(Keyboard::kForever), kKeyEsc);
  EXPECT_EQ(sent(), "\x1b[7;22H\xE2\x96\xA0\x1b[7;22Ha");
}

}  // namespace
}  // namespace kalvent::platform
