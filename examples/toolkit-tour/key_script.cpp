/*
 * Turns a script text into key codes and plays them back as a keyboard. ParseKeyScript makes the
 * whole queue up front, so a wrong name is found before a key is used; ScriptKeyboard then takes
 * codes from the front until none are left.
 */
#include "key_script.h"

#include <array>
#include <utility>

namespace kalvent::tour {

namespace {

using namespace platform;

constexpr std::array<std::pair<std::string_view, int>, 17> kNamedKeys = {{
    {"Enter", kKeyEnter},
    {"Esc", kKeyEsc},
    {"Tab", kKeyTab},
    {"Backspace", kKeyBackspace},
    {"Up", kKeyUp},
    {"Down", kKeyDown},
    {"Left", kKeyLeft},
    {"Right", kKeyRight},
    {"Home", kKeyHome},
    {"End", kKeyEnd},
    {"PgUp", kKeyPgUp},
    {"PgDn", kKeyPgDn},
    {"Ins", kKeyIns},
    {"Del", kKeyDel},
    {"{", '{'},
    {"F11", kKeyF11},
    {"F12", kKeyF12},
}};

std::optional<int> KeyNamed(std::string_view name) {
  for (const auto& [key_name, code] : kNamedKeys) {
    if (key_name == name) return code;
  }
  // F11 and F12 were found in the table above; only F1 to F10 are worked out from their digits.
  if (name.size() >= 2 && name[0] == 'F') {
    const std::string_view digits = name.substr(1);
    int n = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) return function_key(n);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::deque<int>> ParseKeyScript(std::string_view script) {
  std::deque<int> keys;
  for (std::size_t at = 0; at < script.size(); ++at) {
    if (script[at] != '{') {
      keys.push_back(static_cast<unsigned char>(script[at]));
      continue;
    }
    // The search skips the name's first character, so in "{{}" the second brace is the name and
    // the third character closes it.
    const std::size_t end = script.find('}', at + 2);
    if (end == std::string_view::npos) return std::nullopt;
    const auto code = KeyNamed(script.substr(at + 1, end - at - 1));
    if (!code) return std::nullopt;
    keys.push_back(*code);
    // The loop's own step then moves past the closing brace.
    at = end;
  }
  return keys;
}

std::optional<int> ScriptKeyboard::next_key(std::chrono::milliseconds) {
  if (keys_.empty()) throw ScriptEnd();
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace kalvent::tour
