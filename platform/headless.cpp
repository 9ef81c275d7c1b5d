/*
 * Plays a prepared script of keys and idle reads back as keyboard input, and installs that
 * keyboard on the process-wide machine. Reads and look-aheads both take entries from the front, so
 * they share one order.
 */
#include <memory>

#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

ScriptedKeyboard& ScriptedKeyboard::press(int key_code) {
  script_.emplace_back(key_code);
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view text) {
  for (const char c : text) script_.emplace_back(static_cast<unsigned char>(c));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::idle(int reads) {
  for (int i = 0; i < reads; ++i) script_.emplace_back();
  return *this;
}

std::optional<int> ScriptedKeyboard::next_key(std::chrono::milliseconds timeout) {
  // An endless wait skips leading idle entries without counting them: after idle(2).press(27) it
  // returns 27 at once and idle_reads_ stays as it was.
  if (timeout < kNoWait) {
    while (!script_.empty() && !script_.front()) script_.pop_front();
  }
  if (script_.empty()) throw ScriptExhausted();
  const std::optional<int> key = script_.front();
  script_.pop_front();
  if (!key) ++idle_reads_;
  return key;
}

bool ScriptedKeyboard::key_waiting() {
  if (script_.empty()) return false;
  if (script_.front()) return true;
  // The look itself uses up an idle entry, so after idle(3) a polling loop sees the key on its
  // fourth call; a key stays for next_key.
  script_.pop_front();
  ++idle_reads_;
  return false;
}

HeadlessMachine install_headless() {
  Machine& m = machine();
  // A reset machine has exactly these backends but the keyboard, which is
  // the keyboard of no machine there.
  m.reset();
  // Must follow the reset, whose keyboard would make the cast to ScriptedKeyboard below throw
  // std::bad_cast.
  m.install(std::make_unique<ScriptedKeyboard>());
  return {m.screen(),
          dynamic_cast<ScriptedKeyboard&>(m.keyboard()),
          dynamic_cast<RecordingSpeaker&>(m.speaker()),
          dynamic_cast<NullDisplay&>(m.display()),
          m.graphics(),
          dynamic_cast<RecordingTimer&>(m.timer())};
}

}  // namespace kalvent::platform
