#include "platform/headless.h"

#include <memory>

#include "platform/keys.h"
#include "platform/machine.h"

namespace kalvent::platform {

ScriptedKeyboard& ScriptedKeyboard::press(int key_code) {
  script_.push_back(key_characters(key_code));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view text) {
  for (const char c : text) script_.push_back(std::string(1, c));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::idle(int reads) {
  for (int i = 0; i < reads; ++i) script_.emplace_back();
  return *this;
}

std::string ScriptedKeyboard::read_nowait() {
  if (script_.empty()) throw ScriptExhausted();
  std::string key = std::move(script_.front());
  script_.pop_front();
  if (key.empty()) ++idle_reads_;
  return key;
}

char ScriptedKeyboard::read_char() {
  // A waiting read passes over idle entries, and an extended key gives its
  // two characters one read at a time.
  while (!script_.empty() && script_.front().empty()) script_.pop_front();
  if (script_.empty()) throw ScriptExhausted();
  std::string& key = script_.front();
  const char c = key.front();
  key.erase(0, 1);
  if (key.empty()) script_.pop_front();
  return c;
}

bool ScriptedKeyboard::key_pressed() {
  if (script_.empty()) return false;
  if (!script_.front().empty()) return true;
  script_.pop_front();
  ++idle_reads_;
  return false;
}

HeadlessMachine install_headless() {
  Machine& m = machine();
  // A reset machine has exactly these backends but the keyboard, which is
  // the keyboard of no machine there.
  m.reset();
  m.install(std::make_unique<ScriptedKeyboard>());
  return {m.screen(),
          dynamic_cast<ScriptedKeyboard&>(m.keyboard()),
          dynamic_cast<RecordingSpeaker&>(m.speaker()),
          dynamic_cast<NullDisplay&>(m.display()),
          m.graphics(),
          dynamic_cast<RecordingTimer&>(m.timer())};
}

}  // namespace kalvent::platform
