// The key decoder over arbitrary terminal bytes arriving at arbitrary times:
// every key code it yields is in the keyboard's table, every byte is used up
// once the Esc timeout has passed, and the decoder is back at its start.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_bytes.h"
#include "platform/keys.h"
#include "platform/terminal/key_decoder.h"

namespace {

using namespace kalvent;
using platform::KeyDecoder;

bool InTable(int key) {
  using platform::Held;
  constexpr int kExtended[] = {
      platform::kKeyShiftTab, platform::kKeyHome,  platform::kKeyUp,  platform::kKeyPgUp,
      platform::kKeyLeft,     platform::kKeyRight, platform::kKeyEnd, platform::kKeyDown,
      platform::kKeyPgDn,     platform::kKeyIns,   platform::kKeyDel,
  };
  if (key >= 1 && key <= 255) return true;
  if (std::ranges::find(kExtended, key) != std::end(kExtended)) return true;
  for (int n = 1; n <= 12; ++n) {
    for (const Held held : {Held::kNone, Held::kShift, Held::kCtrl, Held::kAlt})
      if (key == platform::function_key(n, held)) return true;
  }
  for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
    if (key == platform::alt_key(c)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  KeyDecoder::Clock::time_point now{};
  std::vector<int> keys;
  // Bytes come in pairs: the gap before the byte in milliseconds, the byte.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += std::chrono::milliseconds(data[i] % 128);
    if (data[i] >= 128) decoder.idle(now, keys);
    decoder.feed(data[i + 1], now, keys);
    if (const auto deadline = decoder.deadline(); deadline && *deadline < now)
      fuzzing::finding("a deadline in the past");
  }
  now += KeyDecoder::kDefaultEscTimeout + std::chrono::milliseconds(1);
  decoder.idle(now, keys);
  if (decoder.deadline()) fuzzing::finding("bytes left waiting after the timeout");
  for (const int key : keys)
    if (!InTable(key)) fuzzing::finding("a key code outside the table");
  // Back at the start: a plain letter is that letter, at once.
  std::vector<int> after;
  decoder.feed('q', now, after);
  if (after != std::vector<int>{'q'})
    fuzzing::finding("the decoder did not come back to its start");
  return 0;
}
