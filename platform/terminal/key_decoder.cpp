#include "platform/terminal/key_decoder.h"

#include <charconv>
#include <string_view>

#include "platform/codepage/code_page_table.h"
#include <kalvent/platform/keys.h>

namespace kalvent::platform {

namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr int kNoKey = 0;
// Longer than any key's sequence; anything longer is skipped, not kept.
constexpr std::size_t kLongestSequence = 32;

bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_parameter_byte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate_byte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }

// The key of a byte that stands alone. NUL (Ctrl-Space) has none: code 0
// means "no key" to the keyboard's readers.
int plain_key(unsigned char byte) {
  switch (byte) {
    case 0x00:
      return kNoKey;
    case '\n':
    case '\r':
      return kKeyEnter;
    case 0x7F:
      return kKeyBackspace;
    default:
      return byte;
  }
}

// xterm's letters for the cursor block and F1-F4, after "ESC [" or "ESC O".
int letter_key(unsigned char final) {
  switch (final) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final - 'P' + 1);
    default:
      return kNoKey;
  }
}

// A key as a sequence names it: the plain key and the modifier held with it.
struct Press {
  int key = kNoKey;
  Held held = Held::kNone;
};

// The key code of a press. Only the function keys have codes of their own
// with a modifier; the cursor block, Ins and Del keep their plain codes.
int key_of(Press press) {
  if (press.key >= kKeyF1 && press.key <= kKeyF10) {
    return function_key(press.key - kKeyF1 + 1, press.held);
  }
  if (press.key == kKeyF11 || press.key == kKeyF12) {
    return function_key(press.key - kKeyF11 + 11, press.held);
  }
  return press.key;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
Held held_by(int parameter) {
  const int bits = parameter < 2 ? 0 : (parameter - 1) & 15;
  if ((bits & (2 | 8)) != 0) return Held::kAlt;
  if ((bits & 4) != 0) return Held::kCtrl;
  if ((bits & 1) != 0) return Held::kShift;
  return Held::kNone;
}

Held stronger(Held a, Held b) { return a > b ? a : b; }

// The numbered keys of "ESC [ n ~" (VT220, xterm, screen and tmux, rxvt).
int tilde_key(int number) {
  switch (number) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyIns;
    case 3:
      return kKeyDel;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPgUp;
    case 6:
      return kKeyPgDn;
    default:
      break;
  }
  if (number >= 11 && number <= 15) return function_key(number - 10);
  if (number >= 17 && number <= 21) return function_key(number - 11);
  if (number == 23 || number == 24) return function_key(number - 12);
  return kNoKey;
}

// rxvt and the Linux console send Shift-F3 .. Shift-F10 as VT220's F13-F20;
// their Shift-F1 and Shift-F2 are F11 and F12, and read as those.
Press tilde_press(int number) {
  constexpr int kShiftedNumbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (number == kShiftedNumbers[i]) return {function_key(3 + i), Held::kShift};
  }
  return {tilde_key(number)};
}

// The parameter at `index` (0 for the first) of a sequence, -1 when it has none.
int parameter(std::string_view parameters, int index) {
  for (; index > 0; --index) {
    const std::size_t separator = parameters.find(';');
    if (separator == std::string_view::npos) return -1;
    parameters.remove_prefix(separator + 1);
  }
  int value = -1;
  std::from_chars(parameters.data(), parameters.data() + parameters.size(), value);
  return value;
}

// "ESC [ parameters final"; xterm puts the modifier in the second parameter.
Press csi_press(std::string_view body, unsigned char final) {
  // Replies and mouse reports carry a private marker first; keys never do.
  if (!body.empty() && body.front() >= 0x3C) return {};
  for (char c : body) {
    if (is_intermediate_byte(static_cast<unsigned char>(c))) return {};
  }
  const int number = parameter(body, 0);
  const Held held = held_by(parameter(body, 1));
  const Press numbered = tilde_press(number);
  switch (final) {
    case '~':
      return {numbered.key, stronger(numbered.held, held)};
    case '^':  // rxvt's Ctrl+key
    case '@':  // rxvt's Ctrl+Shift+key
      return {numbered.key, Held::kCtrl};
    case '$':  // rxvt's Shift+key
      return {numbered.key, Held::kShift};
    case 'Z':
      return {body.empty() ? kKeyShiftTab : kNoKey};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // Anything but a plain or modified F1-F4 is a cursor position report.
      if (body.empty() || number == 1) return {letter_key(final), held};
      return {};
    case 'a':  // rxvt's Shift+arrow
    case 'b':
    case 'c':
    case 'd':
      return {letter_key(final - 'a' + 'A')};
    default:
      return {letter_key(final)};
  }
}

// "ESC O final": cursor keys and F1-F4 in application mode, and the keypad.
// Older xterms and Konsole put a modifier before the final ("ESC O 2 P").
Press ss3_press(std::string_view body, unsigned char final) {
  if (final == 'M') return {kKeyEnter};
  if (final == 'X') return {'='};
  if (final >= 'j' && final <= 'y') return {"*+,-./0123456789"[final - 'j']};
  if (final >= 'a' && final <= 'd') return {letter_key(final - 'a' + 'A')};  // rxvt's Ctrl+arrow
  const std::size_t last = body.rfind(';');
  const std::string_view modifier = last == std::string_view::npos ? body : body.substr(last + 1);
  return {letter_key(final), held_by(parameter(modifier, 0))};
}

// The Linux console's "ESC [ [ A" .. "ESC [ [ E".
int linux_console_key(unsigned char final) {
  return final >= 'A' && final <= 'E' ? function_key(final - 'A' + 1) : kNoKey;
}

// rxvt ends a shifted key with "$", which is otherwise an intermediate byte.
bool ends_rxvt_key(std::string_view pending) {
  return pending.size() > 2 && pending.find_first_not_of("0123456789", 2) == std::string_view::npos;
}

void add(int key, std::vector<int>& keys) {
  if (key != kNoKey) keys.push_back(key);
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character of a complete sequence, or -1 for an overlong form, a
// surrogate or a value past U+10FFFF.
long decode_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  long value = lead & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[bytes.size()] || value > 0x10FFFF) return -1;
  if (value >= 0xD800 && value <= 0xDFFF) return -1;
  return value;
}

}  // namespace

KeyDecoder::KeyDecoder(std::chrono::milliseconds esc_timeout) : esc_timeout_(esc_timeout) {}

void KeyDecoder::feed(unsigned char byte, Clock::time_point now, std::vector<int>& keys) {
  idle(now, keys);
  if (pending_.empty()) {
    start(byte, now, keys);
  } else if (static_cast<unsigned char>(pending_[0]) == kEscByte) {
    continue_sequence(byte, now, keys);
  } else {
    continue_character(byte, now, keys);
  }
}

void KeyDecoder::idle(Clock::time_point now, std::vector<int>& keys) {
  if (pending_.empty() || now - pending_since_ < esc_timeout_) return;
  if (static_cast<unsigned char>(pending_[0]) == kEscByte) {
    give_up(keys);
  } else {
    pending_.clear();  // half a character: nothing to show for it
  }
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
  if (pending_.empty() || static_cast<unsigned char>(pending_[0]) != kEscByte) return std::nullopt;
  return pending_since_ + esc_timeout_;
}

void KeyDecoder::start(unsigned char byte, Clock::time_point now, std::vector<int>& keys) {
  if (byte == kEscByte || utf8_length(byte) != 0) {
    pending_.assign(1, static_cast<char>(byte));
    pending_since_ = now;
    overlong_ = false;
    alt_ = false;
  } else if (byte < 0x80) {
    add(plain_key(byte), keys);
  }
  // Any other byte is no start of a UTF-8 character: dropped.
}

void KeyDecoder::continue_sequence(unsigned char byte, Clock::time_point now,
                                   std::vector<int>& keys) {
  pending_since_ = now;
  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_ += static_cast<char>(byte);
      return;
    }
    // Esc Esc may start rxvt's Alt with a function key. Whatever else
    // follows, the first Esc was a key of its own.
    if (alt_) keys.push_back(kKeyEsc);
    if (byte == kEscByte) {
      alt_ = true;
      return;
    }
    pending_.clear();
    alt_ = false;
    if (const int key = alt_key(static_cast<char>(byte))) {
      keys.push_back(key);
    } else {
      // No sequence starts so: the Esc was a key of its own.
      keys.push_back(kKeyEsc);
      start(byte, now, keys);
    }
    return;
  }

  const bool ss3 = pending_[1] == 'O';
  const bool linux_console = pending_.size() >= 3 && pending_[2] == '[';
  if (pending_ == "\x1b[" && byte == '[') {
    pending_ += static_cast<char>(byte);
    return;
  }
  if (is_final_byte(byte) || (byte == '$' && !ss3 && ends_rxvt_key(pending_))) {
    Press press;
    if (!overlong_) {
      const std::string_view body = std::string_view(pending_).substr(2);
      if (linux_console) {
        press = {linux_console_key(byte)};
      } else if (ss3) {
        press = ss3_press(body, byte);
      } else {
        press = csi_press(body, byte);
      }
      if (alt_) press.held = Held::kAlt;
    }
    pending_.clear();
    overlong_ = false;
    alt_ = false;
    add(key_of(press), keys);
    return;
  }
  const bool continues =
      !linux_console && (is_parameter_byte(byte) || (!ss3 && is_intermediate_byte(byte)));
  if (!continues) {
    // Cut short by a byte that belongs to no sequence.
    give_up(keys);
    start(byte, now, keys);
    return;
  }
  if (pending_.size() < kLongestSequence) {
    pending_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::continue_character(unsigned char byte, Clock::time_point now,
                                    std::vector<int>& keys) {
  if (byte < 0x80 || byte > 0xBF) {
    // The character was cut short; the byte starts afresh.
    pending_.clear();
    start(byte, now, keys);
    return;
  }
  pending_ += static_cast<char>(byte);
  if (pending_.size() < utf8_length(static_cast<unsigned char>(pending_[0]))) return;
  const long character = decode_utf8(pending_);
  pending_.clear();
  if (character < 0) return;
  const int code = current_code_page().byte_of(static_cast<char32_t>(character));
  if (code > 0) keys.push_back(code);
  if (code < 0) ++refused_;  // never taken for another key
}

void KeyDecoder::give_up(std::vector<int>& keys) {
  // An Esc typed alone, or keys pressed quickly after it; "ESC O" is Alt-O.
  if (!overlong_) {
    if (alt_) keys.push_back(kKeyEsc);
    const std::string_view rest = std::string_view(pending_).substr(1);
    if (const int key = rest.size() == 1 ? alt_key(rest[0]) : 0) {
      keys.push_back(key);
    } else {
      keys.push_back(kKeyEsc);
      for (const char c : rest) add(plain_key(static_cast<unsigned char>(c)), keys);
    }
  }
  pending_.clear();
  overlong_ = false;
  alt_ = false;
}

}  // namespace kalvent::platform
