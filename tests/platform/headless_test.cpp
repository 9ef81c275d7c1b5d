// The headless machine that screen tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "fatal_error_of.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {
namespace {

TEST(ScriptedKeyboard, GivesKeysAsTheKeyboardDidThenFailsInsteadOfHanging) {
  auto machine = install_headless();
  machine.keys.press(kKeyUp).type("a").idle(2).press(kKeyEsc);
  Keyboard& keyboard = platform::machine().keyboard();
  // The explicit length 2 is needed because the string starts with a NUL, where a plain literal
  // would end as an empty string.
  EXPECT_EQ(keyboard.read_nowait(), std::string("\0H", 2));
  EXPECT_EQ(keyboard.read_nowait(), "a");
  EXPECT_EQ(keyboard.read_nowait(), "");
  EXPECT_EQ(keyboard.read_char(), 27) << "a waiting read passes over idle reads";
  // Of the two scripted idles, read_nowait used one and returned an empty string, while read_char
  // skipped the other. The count covers just the one that was handed out.
  EXPECT_EQ(machine.keys.idle_reads(), 1);
  EXPECT_TRUE(machine.keys.exhausted());
  EXPECT_THROW(keyboard.read_nowait(), ScriptExhausted);
  EXPECT_THROW(keyboard.read_char(), ScriptExhausted);
}

TEST(ScriptedKeyboard, WaitingReadGivesAnExtendedKeyAsNulThenScanCode) {
  auto machine = install_headless();
  machine.keys.press(kKeyDel);
  // One press takes two reads here: the first returns NUL to mark an extended key, the second the
  // key code less 256.
  EXPECT_EQ(platform::machine().keyboard().read_char(), '\0');
  EXPECT_EQ(platform::machine().keyboard().read_char(), kKeyDel - 256);
}

TEST(ScriptedKeyboard, GivesWholeKeyCodesAndOnlyAWaitWithoutLimitPassesOverIdleReads) {
  auto machine = install_headless();
  machine.keys.press(kKeyUp).idle(1).type("a").idle(3).press(kKeyF12);
  Keyboard& keyboard = platform::machine().keyboard();
  EXPECT_EQ(keyboard.read_key(Keyboard::kNoWait), kKeyUp);
  EXPECT_EQ(keyboard.read_key(Keyboard::kNoWait), std::nullopt);
  // The single idle before the "a" went to the read above, so this read finds the key at once.
  EXPECT_EQ(keyboard.read_key(std::chrono::milliseconds(10)), 'a');
  EXPECT_EQ(keyboard.read_key(std::chrono::milliseconds(10)), std::nullopt);
  // The read with a 10 ms limit used one of the three idles. The two left are passed over and stay
  // out of the count below.
  EXPECT_EQ(keyboard.read_key(Keyboard::kForever), kKeyF12);
  EXPECT_EQ(machine.keys.idle_reads(), 2);
  EXPECT_THROW(keyboard.read_key(Keyboard::kNoWait), ScriptExhausted);
}

// A program that never made its TerminalMachine is told so; a test's own
// script still ends in ScriptExhausted.
TEST(Machine, AKeyReadWithNothingInstalledIsAFatalErrorThatSaysSo) {
  // Tests share the machine, so backends installed by an earlier test must go first, or the reads
  // below would meet that test's script.
  machine().reset();
  Keyboard& keyboard = machine().keyboard();
  EXPECT_FALSE(keyboard.key_pressed());
  EXPECT_EQ(testing::fatal_error_of([&] { keyboard.read_char(); }).code(), ErrorCode::kNoKeyboard);
  EXPECT_EQ(testing::fatal_error_of([&] { keyboard.read_nowait(); }).code(),
            ErrorCode::kNoKeyboard);
  EXPECT_EQ(testing::fatal_error_of([&] { keyboard.read_key(Keyboard::kForever); }).code(),
            ErrorCode::kNoKeyboard);
  // A headless machine with an empty script fails differently: its reads end in ScriptExhausted,
  // not in FatalError.
  install_headless();
  EXPECT_THROW(machine().keyboard().read_char(), ScriptExhausted);
}

TEST(HeadlessMachine, StartsFreshEachTime) {
  auto first = install_headless();
  first.screen.locate(5, 5);
  first.screen.write("dirty");
  first.speaker.tone(300, 0.2);
  auto second = install_headless();
  EXPECT_EQ(second.screen.row_text(4), std::string(80, ' '));
  EXPECT_TRUE(second.speaker.tones.empty());
  EXPECT_EQ(second.screen.row(), 1);
  // The handles are the machine's own backends.
  EXPECT_EQ(&second.screen, &machine().screen());
  EXPECT_EQ(&second.keys, &machine().keyboard());
  EXPECT_EQ(&second.speaker, &machine().speaker());
  EXPECT_EQ(&second.display, &machine().display());
}

TEST(Machine, InstallingABackendHandsBackTheOneItReplaces) {
  auto headless = install_headless();
  // The returned pointer owns the replaced backend and keeps it alive, so its address can be
  // compared with the handle here and with the new display further down.
  const std::unique_ptr<Display> display = machine().install(std::make_unique<NullDisplay>());
  EXPECT_EQ(display.get(), &headless.display);
  const std::unique_ptr<Keyboard> keys = machine().install(std::make_unique<ScriptedKeyboard>());
  EXPECT_EQ(keys.get(), &headless.keys);
  const std::unique_ptr<Speaker> speaker = machine().install(std::make_unique<RecordingSpeaker>());
  EXPECT_EQ(speaker.get(), &headless.speaker);
  EXPECT_NE(&machine().display(), display.get());
  // Replaces the mixed backends, so that a test run later does not inherit them.
  install_headless();
}

}  // namespace
}  // namespace kalvent::platform
