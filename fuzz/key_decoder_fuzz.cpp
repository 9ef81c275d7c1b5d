// The key decoder, twice over the same bytes.
// - Arbitrary terminal bytes at arbitrary times: every key code it yields
//   is in the keyboard's table, every byte is used up once the Esc timeout
//   has passed, and the decoder is back at its start.
// - A script of the byte sequences terminals send for keys (arrows, Home,
//   End, PgUp, PgDn, Ins, Del, F1-F12 with and without Shift, Ctrl and Alt,
//   as xterm, tmux, the Linux console and rxvt send them; Alt with a letter
//   or digit as Esc and the character; a lone Esc; UTF-8 for the characters
//   of code page 437; sequences and bytes that are no key), each sequence's
//   bytes within the Esc timeout of each other and arbitrary gaps between
//   sequences: the keys are exactly those of the sequences, in order.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_bytes.h"
#include "platform/terminal/key_decoder.h"
#include <kalvent/platform/keys.h>

namespace {

using namespace kalvent;
using platform::function_key;
using platform::KeyDecoder;
using Keys = std::vector<int>;
using std::chrono::milliseconds;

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

void ArbitraryBytes(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  KeyDecoder::Clock::time_point now{};
  Keys keys;
  // Bytes come in pairs: the gap before the byte in milliseconds, the byte.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += milliseconds(data[i] % 128);
    if (data[i] >= 128) decoder.idle(now, keys);
    decoder.feed(data[i + 1], now, keys);
    if (const auto deadline = decoder.deadline(); deadline && *deadline < now)
      fuzzing::finding("a deadline in the past");
  }
  now += KeyDecoder::kDefaultEscTimeout + milliseconds(1);
  decoder.idle(now, keys);
  if (decoder.deadline()) fuzzing::finding("bytes left waiting after the timeout");
  for (const int key : keys)
    if (!InTable(key)) fuzzing::finding("a key code outside the table");
  // Back at the start: a plain letter is that letter, at once.
  Keys after;
  decoder.feed('q', now, after);
  if (after != Keys{'q'}) fuzzing::finding("the decoder did not come back to its start");
}

// A sequence of bytes a terminal sends and the keys it stands for. Some
// are whole only once the Esc timeout has passed after their last byte.
struct Entry {
  std::string bytes;
  Keys keys;
  bool waits = false;
};

void Add(std::vector<Entry>& table, std::string bytes, Keys keys, bool waits = false) {
  table.push_back({std::move(bytes), std::move(keys), waits});
}

// Code page 437's characters from 128 on, and its symbols for 1 to 31 and
// 127, as the terminal sends them.
constexpr std::u32string_view kUpperHalf =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■";
constexpr std::u32string_view kSymbols = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
static_assert(kUpperHalf.size() == 127 && kSymbols.size() == 31);

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::vector<Entry> MakeTable() {
  using namespace platform;
  std::vector<Entry> table;
  // Bytes that stand alone; NUL is no key.
  for (int b = 0; b < 0x80; ++b) {
    if (b == 0x1B) continue;
    const int key = b == 0 ? 0 : b == '\r' || b == '\n' ? kKeyEnter : b == 0x7F ? kKeyBackspace : b;
    Add(table, std::string(1, static_cast<char>(b)), key == 0 ? Keys{} : Keys{key});
  }
  // Esc alone, twice, and Esc with what starts no sequence.
  Add(table, "\x1b", {kKeyEsc}, true);
  Add(table, "\x1b\x1b", {kKeyEsc, kKeyEsc}, true);
  Add(table, "\x1b[", {kKeyEsc, '['}, true);
  Add(table, "\x1bO", {alt_key('O')}, true);
  for (const char c : std::string_view("\r\x7f\t -=,./;'\\`]!\x01\x1a")) {
    Add(table, std::string{'\x1b', c},
        {kKeyEsc, c == '\r'   ? kKeyEnter
                  : c == 0x7F ? kKeyBackspace
                              : c});
  }
  // Alt with a letter or digit; "O" would start a sequence.
  for (const char c :
       std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ0123456789")) {
    Add(table, std::string{'\x1b', c}, {alt_key(c)});
    Add(table, std::string{'\x1b', '\x1b', c}, {kKeyEsc, alt_key(c)});
  }
  struct Sequence {
    std::string_view bytes;
    int key;
  };
  constexpr Sequence kSequences[] = {
      // xterm, and tmux inside its panes.
      {"\x1b[A", kKeyUp},
      {"\x1b[B", kKeyDown},
      {"\x1b[C", kKeyRight},
      {"\x1b[D", kKeyLeft},
      {"\x1bOA", kKeyUp},
      {"\x1bOB", kKeyDown},
      {"\x1bOC", kKeyRight},
      {"\x1bOD", kKeyLeft},
      {"\x1b[1;5A", kKeyUp},
      {"\x1b[1;2B", kKeyDown},
      {"\x1b[1;3C", kKeyRight},
      {"\x1b[1;6D", kKeyLeft},
      {"\x1b[H", kKeyHome},
      {"\x1b[F", kKeyEnd},
      {"\x1bOH", kKeyHome},
      {"\x1bOF", kKeyEnd},
      {"\x1b[1;5H", kKeyHome},
      {"\x1b[1~", kKeyHome},
      {"\x1b[4~", kKeyEnd},
      {"\x1b[2~", kKeyIns},
      {"\x1b[3~", kKeyDel},
      {"\x1b[3;5~", kKeyDel},
      {"\x1b[5~", kKeyPgUp},
      {"\x1b[6~", kKeyPgDn},
      {"\x1bOP", kKeyF1},
      {"\x1bOQ", function_key(2)},
      {"\x1bOR", function_key(3)},
      {"\x1bOS", function_key(4)},
      {"\x1b[15~", function_key(5)},
      {"\x1b[17~", function_key(6)},
      {"\x1b[18~", function_key(7)},
      {"\x1b[19~", function_key(8)},
      {"\x1b[20~", function_key(9)},
      {"\x1b[21~", kKeyF10},
      {"\x1b[23~", kKeyF11},
      {"\x1b[24~", kKeyF12},
      {"\x1b[Z", kKeyShiftTab},
      {"\x1bOM", kKeyEnter},
      {"\x1bOp", '0'},
      {"\x1bOk", '+'},
      {"\x1bOj", '*'},
      {"\x1bOy", '9'},
      {"\x1bOX", '='},
      // The Linux console and rxvt.
      {"\x1b[[A", kKeyF1},
      {"\x1b[[B", function_key(2)},
      {"\x1b[[C", function_key(3)},
      {"\x1b[[D", function_key(4)},
      {"\x1b[[E", function_key(5)},
      {"\x1b[11~", kKeyF1},
      {"\x1b[12~", function_key(2)},
      {"\x1b[13~", function_key(3)},
      {"\x1b[14~", function_key(4)},
      {"\x1b[7~", kKeyHome},
      {"\x1b[8~", kKeyEnd},
      {"\x1b[a", kKeyUp},
      {"\x1bOd", kKeyLeft},
      {"\x1b[3$", kKeyDel},
      {"\x1b[7^", kKeyHome},
      // Function keys with Shift, Ctrl and Alt; Alt over Ctrl over Shift.
      {"\x1b[1;2P", 340},
      {"\x1b[1;2Q", 341},
      {"\x1b[1;2R", 342},
      {"\x1b[1;2S", 343},
      {"\x1b[15;2~", 344},
      {"\x1b[17;2~", 345},
      {"\x1b[18;2~", 346},
      {"\x1b[19;2~", 347},
      {"\x1b[20;2~", 348},
      {"\x1b[21;2~", 349},
      {"\x1b[1;5P", 350},
      {"\x1b[1;5S", 353},
      {"\x1b[15;5~", 354},
      {"\x1b[21;5~", 359},
      {"\x1b[1;3P", 360},
      {"\x1b[1;3Q", 361},
      {"\x1b[17;3~", 365},
      {"\x1b[21;3~", 369},
      {"\x1b[23;2~", 391},
      {"\x1b[24;2~", 392},
      {"\x1b[23;5~", 393},
      {"\x1b[24;5~", 394},
      {"\x1b[23;3~", 395},
      {"\x1b[24;3~", 396},
      {"\x1b[15;6~", 354},
      {"\x1b[15;4~", 364},
      {"\x1b[15;7~", 364},
      {"\x1b[15;9~", 364},
      {"\x1b[15;1~", 319},
      {"\x1b[1;1P", kKeyF1},
      {"\x1bO2P", 340},
      {"\x1bO5Q", 351},
      {"\x1bO3R", 362},
      {"\x1bO1;2S", 343},
      {"\x1b\x1bOP", 360},
      {"\x1b\x1b[15~", 364},
      {"\x1b\x1b[24~", 396},
      {"\x1b[11^", 350},
      {"\x1b[21^", 359},
      {"\x1b[25~", 342},
      {"\x1b[34~", 349},
      {"\x1b[23$", 391},
      {"\x1b[24@", 394},
      {"\x1b[28~", 344},
      // The cursor block keeps its codes whatever is held.
      {"\x1b\x1b[A", kKeyUp},
      {"\x1b[1;3D", kKeyLeft},
      {"\x1b[3;3~", kKeyDel},
      {"\x1b[1;2H", kKeyHome},
  };
  for (const Sequence& s : kSequences) Add(table, std::string(s.bytes), {s.key});
  // Whole sequences that are no key: replies, reports, pastes, unknown keys.
  for (const std::string_view bytes : {"\x1b[99~", "\x1b[200~", "\x1b[?1;2c", "\x1b[12;40R",
                                       "\x1b[<0;3;4M", "\x1b[1 q", "\x1bO~", "\x1b[[Z", "\x1b[E"}) {
    Add(table, std::string(bytes), {});
  }
  // Code page 437 in UTF-8, and characters it does not have.
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    Add(table, Utf8(kUpperHalf[i]), {static_cast<int>(128 + i)});
  }
  for (std::size_t i = 0; i < kSymbols.size(); ++i) {
    Add(table, Utf8(kSymbols[i]), {static_cast<int>(1 + i)});
  }
  Add(table, Utf8(U'⌂'), {127});
  Add(table, Utf8(U'\u00A0'), {255});
  Add(table, Utf8(U'▶'), {16});
  Add(table, Utf8(U'β'), {225});
  Add(table, Utf8(U'€'), {});
  Add(table, Utf8(U'\U0001F600'), {});
  // Bytes that are no UTF-8: dropped, alone or cut short.
  for (const std::string_view bytes : {"\x80", "\xbf", "\xff", "\xc0\xaf", "\xe0\x80\xaf",
                                       "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80"}) {
    Add(table, std::string(bytes), {});
  }
  Add(table, "\xc3", {}, true);
  Add(table, "\xe2\x82", {}, true);
  Add(table, "\xf0\x9f\x98", {}, true);
  return table;
}

void TableScript(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Entry> table = MakeTable();
  fuzzing::FuzzBytes in(data, size);
  KeyDecoder decoder;
  KeyDecoder::Clock::time_point now{std::chrono::seconds(1000)};
  const milliseconds timeout = KeyDecoder::kDefaultEscTimeout;
  Keys keys;
  Keys expected;
  std::string script;
  while (!in.empty()) {
    const Entry& entry =
        table[static_cast<std::size_t>(in.in_range(0, static_cast<int>(table.size()) - 1))];
    // Within a sequence each byte follows the last one inside the timeout,
    // and a character's bytes all come within it of the first.
    const bool character = static_cast<unsigned char>(entry.bytes[0]) >= 0x80;
    milliseconds spent{0};
    for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
      if (i > 0) {
        const milliseconds gap{character ? in.byte() % (timeout.count() - spent.count())
                                         : in.byte() % timeout.count()};
        spent += gap;
        now += gap;
      }
      // The keyboard's poll may look in between.
      if (in.byte() % 4 == 0) decoder.idle(now, keys);
      decoder.feed(static_cast<unsigned char>(entry.bytes[i]), now, keys);
    }
    expected.insert(expected.end(), entry.keys.begin(), entry.keys.end());
    script += entry.bytes;
    const int pause = in.byte();
    now += milliseconds(entry.waits ? timeout.count() + pause : pause % 3 == 0 ? pause : 0);
  }
  now += timeout;
  decoder.idle(now, keys);
  if (keys != expected) {
    std::fprintf(stderr, "script:");
    for (const char c : script) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\nkeys:    ");
    for (const int key : keys) std::fprintf(stderr, " %d", key);
    std::fprintf(stderr, "\nexpected:");
    for (const int key : expected) std::fprintf(stderr, " %d", key);
    std::fprintf(stderr, "\n");
    fuzzing::finding("a script of key sequences decoded to other keys");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ArbitraryBytes(data, size);
  TableScript(data, size);
  return 0;
}
