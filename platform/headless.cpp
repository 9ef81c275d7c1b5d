#include "platform/headless.h"

#include "platform/keys.h"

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

}  // namespace kalvent::platform

#include <memory>

#include "platform/machine.h"

namespace kalvent::platform {

HeadlessMachine install_headless() {
  Machine& m = machine();
  m.reset();
  auto keys = std::make_unique<ScriptedKeyboard>();
  auto speaker = std::make_unique<RecordingSpeaker>();
  auto display = std::make_unique<NullDisplay>();
  HeadlessMachine handles{m.screen(), *keys, *speaker, *display};
  m.install(std::move(keys));
  m.install(std::move(speaker));
  m.install(std::move(display));
  return handles;
}

}  // namespace kalvent::platform
