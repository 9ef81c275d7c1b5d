/*
 * Feeds terminal bytes to KeyDecoder and compares the key codes it appends to the caller's list.
 * Time reaches the decoder only as an argument of feed() and idle(), so timeouts are tested on
 * invented moments, with no sleeping. Two helpers carry most cases: decode() ends with a long
 * silence, decode_at_once() does not, and the difference shows whether a key came with its last
 * byte or only by timeout. Tables of terminal sequences drive one parameterised test; separate
 * tests cover Alt, timeouts, UTF-8, random input and code pages. The code page is shared by the
 * process, so the test that changes it resets the machine afterwards.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/code_page.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {
namespace {

using std::chrono::milliseconds;
using Keys = std::vector<int>;

// An arbitrary origin. The tests state their expectations as offsets from it, such as 50 ms for
// the default Esc timeout.
const KeyDecoder::Clock::time_point kStart{std::chrono::seconds(1000)};

// Feeds all bytes at one moment, then lets a long silence pass.
Keys decode(std::string_view bytes) {
  KeyDecoder decoder;
  Keys keys;
  // Plain char may be signed, so a byte such as 0xC3 would arrive as a negative number without the
  // cast.
  for (char c : bytes) decoder.feed(static_cast<unsigned char>(c), kStart, keys);
  // One second is far past the 50 ms timeout, so whatever is still pending is settled here:
  // "\x1b[" comes out as Esc and '[', half a UTF-8 character as nothing.
  decoder.idle(kStart + std::chrono::seconds(1), keys);
  return keys;
}

// Keys that arrived together, before any silence.
Keys decode_at_once(std::string_view bytes) {
  // Without a call to idle(), a key that waits for the timeout stays out of the result. Two Escs
  // give an empty list here but two Esc keys from decode().
  KeyDecoder decoder;
  Keys keys;
  for (char c : bytes) decoder.feed(static_cast<unsigned char>(c), kStart, keys);
  return keys;
}

// One row of the tables. The view points into a string literal, which lives as long as the
// program; being built from a plain literal it ends at the first NUL, so a row cannot hold that
// byte.
struct KeyCase {
  const char* terminal;
  std::string_view bytes;
  int key;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// It goes through PrintToString so that Esc and other control bytes show up escaped in a failure
// message instead of reaching the terminal raw.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.terminal << " " << testing::PrintToString(std::string(c.bytes)) << " -> " << c.key;
}

class KeySequence : public testing::TestWithParam<KeyCase> {};

// Runs once for each table row. Using decode_at_once() makes it a condition that the sequence is
// recognised at its last byte, with no help from the timeout.
TEST_P(KeySequence, GivesItsKeyAndNothingElse) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(decode_at_once(c.bytes), Keys{c.key});
  // The decoder is back at rest: the next key is read on its own.
  std::string followed(c.bytes);
  // A decoder still inside a sequence would swallow the 'x', and one holding an Esc would turn it
  // into Alt+X (301).
  followed += 'x';
  EXPECT_EQ(decode_at_once(followed), (Keys{c.key, 'x'}));
}

// Cursor keys appear in both the "[" and the "O" form, since a terminal switches between them with
// its cursor key mode. Held modifiers, as in "\x1b[1;5A", leave a cursor key's code unchanged.
const KeyCase kXterm[] = {
    {"xterm", "a", 'a'},
    {"xterm", "Z", 'Z'},
    {"xterm", " ", ' '},
    {"xterm", "\r", kKeyEnter},
    {"xterm", "\n", kKeyEnter},
    {"xterm", "\x7f", kKeyBackspace},
    {"xterm", "\x08", kKeyBackspace},
    {"xterm", "\t", kKeyTab},
    {"xterm", "\x01", 1},
    {"xterm", "\x1a", 26},
    {"xterm", "\x1b[A", kKeyUp},
    {"xterm", "\x1b[B", kKeyDown},
    {"xterm", "\x1b[C", kKeyRight},
    {"xterm", "\x1b[D", kKeyLeft},
    {"xterm", "\x1bOA", kKeyUp},
    {"xterm", "\x1bOB", kKeyDown},
    {"xterm", "\x1bOC", kKeyRight},
    {"xterm", "\x1bOD", kKeyLeft},
    {"xterm", "\x1b[1;5A", kKeyUp},
    {"xterm", "\x1b[1;2B", kKeyDown},
    {"xterm", "\x1b[1;3C", kKeyRight},
    {"xterm", "\x1b[1;6D", kKeyLeft},
    {"xterm", "\x1b[H", kKeyHome},
    {"xterm", "\x1b[F", kKeyEnd},
    {"xterm", "\x1bOH", kKeyHome},
    {"xterm", "\x1bOF", kKeyEnd},
    {"xterm", "\x1b[1;5H", kKeyHome},
    {"xterm", "\x1b[2~", kKeyIns},
    {"xterm", "\x1b[3~", kKeyDel},
    {"xterm", "\x1b[3;5~", kKeyDel},
    {"xterm", "\x1b[5~", kKeyPgUp},
    {"xterm", "\x1b[6~", kKeyPgDn},
    {"xterm", "\x1bOP", kKeyF1},
    {"xterm", "\x1bOQ", function_key(2)},
    {"xterm", "\x1bOR", function_key(3)},
    {"xterm", "\x1bOS", function_key(4)},
    {"xterm", "\x1b[15~", function_key(5)},
    {"xterm", "\x1b[17~", function_key(6)},
    {"xterm", "\x1b[18~", function_key(7)},
    {"xterm", "\x1b[19~", function_key(8)},
    {"xterm", "\x1b[20~", function_key(9)},
    {"xterm", "\x1b[21~", kKeyF10},
    {"xterm", "\x1b[23~", kKeyF11},
    {"xterm", "\x1b[24~", kKeyF12},
    {"xterm", "\x1b[Z", kKeyShiftTab},
    {"xterm", "\x1bOM", kKeyEnter},
    {"xterm", "\x1bOp", '0'},
    {"xterm", "\x1bOk", '+'},
};
// Each row becomes a test of its own, numbered under this prefix, so every instantiation of
// KeySequence needs a different prefix.
INSTANTIATE_TEST_SUITE_P(Xterm, KeySequence, testing::ValuesIn(kXterm));

// TERM=screen / tmux-256color, as tmux sends them inside its panes.
const KeyCase kTmux[] = {
    {"tmux", "\x1bOA", kKeyUp},
    {"tmux", "\x1bOB", kKeyDown},
    {"tmux", "\x1bOC", kKeyRight},
    {"tmux", "\x1bOD", kKeyLeft},
    {"tmux", "\x1b[A", kKeyUp},
    {"tmux", "\x1b[D", kKeyLeft},
    {"tmux", "\x1b[1~", kKeyHome},
    {"tmux", "\x1b[4~", kKeyEnd},
    {"tmux", "\x1b[2~", kKeyIns},
    {"tmux", "\x1b[3~", kKeyDel},
    {"tmux", "\x1b[5~", kKeyPgUp},
    {"tmux", "\x1b[6~", kKeyPgDn},
    {"tmux", "\x1bOP", kKeyF1},
    {"tmux", "\x1bOS", function_key(4)},
    {"tmux", "\x1b[15~", function_key(5)},
    {"tmux", "\x1b[21~", kKeyF10},
    {"tmux", "\x1b[24~", kKeyF12},
    {"tmux", "\r", kKeyEnter},
    {"tmux", "\x7f", kKeyBackspace},
};
INSTANTIATE_TEST_SUITE_P(Tmux, KeySequence, testing::ValuesIn(kTmux));

// The Linux console and rxvt.
const KeyCase kOthers[] = {
    {"linux", "\x1b[[A", kKeyF1},           {"linux", "\x1b[[B", function_key(2)},
    {"linux", "\x1b[[C", function_key(3)},  {"linux", "\x1b[[D", function_key(4)},
    {"linux", "\x1b[[E", function_key(5)},  {"linux", "\x1b[11~", kKeyF1},
    {"linux", "\x1b[12~", function_key(2)}, {"linux", "\x1b[13~", function_key(3)},
    {"linux", "\x1b[14~", function_key(4)}, {"rxvt", "\x1b[7~", kKeyHome},
    {"rxvt", "\x1b[8~", kKeyEnd},           {"rxvt", "\x1b[a", kKeyUp},
    {"rxvt", "\x1bOd", kKeyLeft},           {"rxvt", "\x1b[3$", kKeyDel},
    {"rxvt", "\x1b[7^", kKeyHome},
};
// Two forms here break the usual shape of a sequence. After "\x1b[" a second '[' would normally be
// a final byte, yet the Linux console sends one more letter after it; and '$', normally an
// intermediate byte, has to end "\x1b[3$" at once, because no silence follows in this test.
INSTANTIATE_TEST_SUITE_P(Others, KeySequence, testing::ValuesIn(kOthers));

// Function keys with Shift, Ctrl and Alt, as xterm (and tmux, VTE, Konsole)
// send them; with several held, Alt wins over Ctrl and Ctrl over Shift.
const KeyCase kModified[] = {
    {"xterm", "\x1b[1;2P", 340},
    {"xterm", "\x1b[1;2Q", 341},
    {"xterm", "\x1b[1;2R", 342},
    {"xterm", "\x1b[1;2S", 343},
    {"xterm", "\x1b[15;2~", 344},
    {"xterm", "\x1b[17;2~", 345},
    {"xterm", "\x1b[18;2~", 346},
    {"xterm", "\x1b[19;2~", 347},
    {"xterm", "\x1b[20;2~", 348},
    {"xterm", "\x1b[21;2~", 349},
    {"xterm", "\x1b[1;5P", 350},
    {"xterm", "\x1b[1;5S", 353},
    {"xterm", "\x1b[15;5~", 354},
    {"xterm", "\x1b[21;5~", 359},
    {"xterm", "\x1b[1;3P", 360},
    {"xterm", "\x1b[1;3Q", 361},
    {"xterm", "\x1b[17;3~", 365},
    {"xterm", "\x1b[21;3~", 369},
    {"xterm", "\x1b[23;2~", 391},
    {"xterm", "\x1b[24;2~", 392},
    {"xterm", "\x1b[23;5~", 393},
    {"xterm", "\x1b[24;5~", 394},
    {"xterm", "\x1b[23;3~", 395},
    {"xterm", "\x1b[24;3~", 396},
    {"xterm", "\x1b[15;6~", 354},
    {"xterm", "\x1b[15;4~", 364},
    {"xterm", "\x1b[15;7~", 364},
    {"xterm", "\x1b[15;9~", 364},
    {"xterm", "\x1b[15;1~", 319},
    {"xterm", "\x1b[1;1P", kKeyF1},
    {"old xterm", "\x1bO2P", 340},
    {"old xterm", "\x1bO5Q", 351},
    {"konsole", "\x1bO3R", 362},
    {"konsole", "\x1bO1;2S", 343},
    {"rxvt", "\x1b\x1bOP", 360},
    {"rxvt", "\x1b\x1b[15~", 364},
    {"rxvt", "\x1b\x1b[24~", 396},
    {"rxvt", "\x1b[11^", 350},
    {"rxvt", "\x1b[21^", 359},
    {"rxvt", "\x1b[25~", 342},
    {"rxvt", "\x1b[34~", 349},
    {"rxvt", "\x1b[23$", 391},
    {"rxvt", "\x1b[24@", 394},
    {"linux", "\x1b[28~", 344},
    // The cursor block keeps its codes whatever is held.
    {"rxvt", "\x1b\x1b[A", kKeyUp},
    {"xterm", "\x1b[1;3D", kKeyLeft},
    {"xterm", "\x1b[3;3~", kKeyDel},
    {"xterm", "\x1b[1;2H", kKeyHome},
};
// The modifier parameter is 1 plus a bit mask: Shift 1, Alt 2, Ctrl 4, Meta 8. So "15;6~" is F5
// with Shift and Ctrl and gives Ctrl's 354, "15;7~" holds Alt and Ctrl and gives Alt's 364, and 9
// (Meta) counts as Alt. In the rxvt rows a leading extra Esc stands for Alt.
INSTANTIATE_TEST_SUITE_P(Modified, KeySequence, testing::ValuesIn(kModified));

// Alt with a letter or digit comes as Esc and the character, at once: 256
// plus the PC's scan code of the key, whichever case the letter has.
TEST(KeyDecoder, EscWithALetterOrDigitIsAltWithIt) {
  struct Case {
    char character;
    int key;
  };
  // Codes follow the keyboard rows, not the alphabet: 'q' is 256 + 16 = 272 and its row runs on to
  // 'p' at 281. The digits run from '1' at 376 to '0' at 385, so '0' comes after '9'.
  const Case cases[] = {
      {'q', 272}, {'w', 273}, {'e', 274}, {'r', 275}, {'t', 276}, {'y', 277}, {'u', 278},
      {'i', 279}, {'o', 280}, {'p', 281}, {'a', 286}, {'s', 287}, {'d', 288}, {'f', 289},
      {'g', 290}, {'h', 291}, {'j', 292}, {'k', 293}, {'l', 294}, {'z', 300}, {'x', 301},
      {'c', 302}, {'v', 303}, {'b', 304}, {'n', 305}, {'m', 306}, {'X', 301}, {'A', 286},
      {'M', 306}, {'1', 376}, {'2', 377}, {'5', 380}, {'9', 384}, {'0', 385},
  };
  for (const Case& c : cases) {
    const std::string bytes = {'\x1b', c.character};
    EXPECT_EQ(decode_at_once(bytes), Keys{c.key}) << c.character;
    // The second Esc comes straight after a finished Alt key and must open a new one.
    EXPECT_EQ(decode_at_once(bytes + bytes), (Keys{c.key, c.key})) << c.character;
    // The lookup by character and the decoder have to agree, since other tests here use alt_key()
    // for their expected values.
    EXPECT_EQ(alt_key(c.character), c.key) << c.character;
  }
}

TEST(KeyDecoder, UnknownCompleteSequencesAreDropped) {
  // Sequences that are well formed up to their final byte but name no key.
  for (std::string_view bytes : {
           "\x1b[99~",      // no such key
           "\x1b[200~",     // start of a bracketed paste
           "\x1b[?1;2c",    // a device attributes reply
           "\x1b[12;40R",   // a cursor position report
           "\x1b[<0;3;4M",  // an SGR mouse report
           "\x1b[1 q",      // an intermediate byte
           "\x1bO~",        // no such keypad key
           "\x1b[[Z",       // past the Linux console's F5
           "\x1b[E",        // keypad 5 without Num Lock
       }) {
    // The silence in decode() matters: a sequence the decoder took for unfinished would spill its
    // bytes as keys, as "\x1b[1" does.
    EXPECT_EQ(decode(bytes), Keys{}) << testing::PrintToString(bytes);
    std::string followed(bytes);
    // The 'q' must come out as itself, which shows that the sequence ended exactly at its last
    // byte.
    followed += "q";
    EXPECT_EQ(decode(followed), Keys{'q'}) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, AnOverlongSequenceIsSkippedToItsEnd) {
  std::string bytes = "\x1b[";
  // Makes 400 parameter bytes. The 'A' that follows is the final byte and ends the skipping, but
  // does not count as the Up key; only the 'z' after it is a key.
  for (int i = 0; i < 200; ++i) bytes += "1;";
  bytes += "Az";
  EXPECT_EQ(decode(bytes), Keys{'z'});
  // Cut off by the timeout instead, it leaves no garbage keys either.
  EXPECT_EQ(decode(bytes.substr(0, 300)), Keys{});
}

TEST(KeyDecoder, LoneEscWaitsForItsTimeout) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed(0x1b, kStart, keys);
  EXPECT_EQ(keys, Keys{});
  // The deadline is the arrival of the last byte plus the timeout, and the caller can use it to
  // know when to call idle().
  EXPECT_EQ(decoder.deadline(), kStart + milliseconds(50));
  decoder.idle(kStart + milliseconds(49), keys);
  EXPECT_EQ(keys, Keys{});
  // The limit is inclusive: 49 ms still waits, exactly 50 ms gives the Esc.
  decoder.idle(kStart + milliseconds(50), keys);
  EXPECT_EQ(keys, Keys{kKeyEsc});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  // The list is not cleared between calls, so a second Esc from this later idle() would show up in
  // it.
  decoder.idle(kStart + milliseconds(500), keys);
  EXPECT_EQ(keys, Keys{kKeyEsc});
}

TEST(KeyDecoder, EscTimeoutCanBeChosen) {
  KeyDecoder decoder(milliseconds(100));
  Keys keys;
  decoder.feed(0x1b, kStart, keys);
  // With the default of 50 ms the Esc would already have been given by now.
  decoder.idle(kStart + milliseconds(99), keys);
  EXPECT_EQ(keys, Keys{});
  decoder.idle(kStart + milliseconds(100), keys);
  EXPECT_EQ(keys, Keys{kKeyEsc});
}

TEST(KeyDecoder, NothingPendingHasNoDeadline) {
  KeyDecoder decoder;
  Keys keys;
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed('a', kStart, keys);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  // No deadline is needed for half a character, because a timeout would have no key to deliver.
  decoder.feed(0xC3, kStart, keys);  // half of a character never yields a key
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, EscFollowedByWhatStartsNoSequence) {
  struct Case {
    std::string_view bytes;
    Keys keys;
  };
  // Only a letter or digit joins the Esc before it. In "\x1b\x1bx" the first Esc stands alone and
  // the second makes Alt+X; Enter, '-' or a control code leaves each Esc a key of its own. An
  // accented letter is still decoded whole after the Esc, here to 130.
  const Case cases[] = {
      {"\x1b\x1b", {kKeyEsc, kKeyEsc}},
      {"\x1b\x1b\x1b", {kKeyEsc, kKeyEsc, kKeyEsc}},
      {"\x1b\x1bx", {kKeyEsc, alt_key('x')}},
      {"\x1b\x1b\r", {kKeyEsc, kKeyEsc, kKeyEnter}},
      {"\x1b\r", {kKeyEsc, kKeyEnter}},
      {"\x1b\x7f", {kKeyEsc, kKeyBackspace}},
      {"\x1b-", {kKeyEsc, '-'}},
      {"\x1b\x01", {kKeyEsc, 1}},
      {"\x1b\xc3\xa9", {kKeyEsc, 130}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
  // Escs in a row wait for what follows them.
  EXPECT_EQ(decode_at_once("\x1b\x1b"), Keys{});
}

TEST(KeyDecoder, EscThenAKeyIsAltOnlyWithinTheTimeout) {
  struct Case {
    int gap_ms;
    Keys keys;
  };
  const Case cases[] = {
      {0, {alt_key('x')}},
      {49, {alt_key('x')}},
      {50, {kKeyEsc, 'x'}},
      {400, {kKeyEsc, 'x'}},
  };
  for (const Case& c : cases) {
    // The outcome must not depend on whether the caller noticed the silence: feed() has to check
    // the elapsed time itself before it joins a byte to a pending Esc.
    for (const bool idle_first : {false, true}) {
      KeyDecoder decoder;
      Keys keys;
      const auto late = kStart + milliseconds(c.gap_ms);
      decoder.feed(0x1b, kStart, keys);
      if (idle_first) decoder.idle(late, keys);
      decoder.feed('x', late, keys);
      EXPECT_EQ(keys, c.keys) << c.gap_ms << " ms, idle first: " << idle_first;
      EXPECT_EQ(decoder.deadline(), std::nullopt);
    }
  }
}

TEST(KeyDecoder, UnfinishedSequenceBecomesItsKeysAfterTheTimeout) {
  // Esc then "[" or "O" typed fast (Alt+[, Alt+Shift+O).
  EXPECT_EQ(decode("\x1b["), (Keys{kKeyEsc, '['}));
  // Since 'O' is a letter, the unfinished pair falls back to one Alt key (280), while '[' is
  // neither letter nor digit and comes out after a separate Esc.
  EXPECT_EQ(decode("\x1bO"), Keys{alt_key('O')});
  EXPECT_EQ(decode("\x1b\x1bO"), (Keys{kKeyEsc, alt_key('O')}));
  EXPECT_EQ(decode("\x1b[1"), (Keys{kKeyEsc, '[', '1'}));
  // A byte that no sequence holds cuts it short the same way.
  EXPECT_EQ(decode_at_once("\x1b[\r"), (Keys{kKeyEsc, '[', kKeyEnter}));
  EXPECT_EQ(decode_at_once("\x1bO\r"), (Keys{alt_key('O'), kKeyEnter}));
}

TEST(KeyDecoder, SequenceSplitAcrossShortPauses) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed(0x1b, kStart, keys);
  decoder.idle(kStart + milliseconds(30), keys);
  decoder.feed('[', kStart + milliseconds(40), keys);
  // This is 80 ms after the Esc but only 40 ms after the '[': each byte moves the deadline on, so
  // the sequence is still open.
  decoder.idle(kStart + milliseconds(80), keys);  // 40 ms after the last byte
  decoder.feed('1', kStart + milliseconds(85), keys);
  decoder.idle(kStart + milliseconds(134), keys);
  EXPECT_EQ(keys, Keys{});
  EXPECT_EQ(decoder.deadline(), kStart + milliseconds(135));
  // One millisecond before the deadline of 85 + 50 = 135 ms, this completes "\x1b[1~", the Home
  // key.
  decoder.feed('~', kStart + milliseconds(134), keys);
  EXPECT_EQ(keys, Keys{kKeyHome});
}

TEST(KeyDecoder, ByteAfterTheTimeoutIsNotJoinedToTheEsc) {
  // The caller may feed a late byte without calling idle() first.
  KeyDecoder decoder;
  Keys keys;
  decoder.feed(0x1b, kStart, keys);
  // Exactly at the timeout, so feed() first gives the Esc and then treats '[' as typed text.
  // Joined together, the three bytes would have been the Up key.
  decoder.feed('[', kStart + milliseconds(50), keys);
  decoder.feed('A', kStart + milliseconds(51), keys);
  EXPECT_EQ(keys, (Keys{kKeyEsc, '[', 'A'}));
}

TEST(KeyDecoder, Utf8BecomesCp437) {
  EXPECT_EQ(decode("\xc3\xa9"), Keys{130});      // é
  EXPECT_EQ(decode("\xc3\x9f"), Keys{225});      // ß
  EXPECT_EQ(decode("\xe2\x96\xa0"), Keys{254});  // ■
  EXPECT_EQ(decode("\xe2\x94\x80"), Keys{196});  // ─
  EXPECT_EQ(decode("\xc2\xa0"), Keys{255});      // no-break space
  EXPECT_EQ(decode("\xe2\x82\xac"), Keys{});     // € has no code
  // The literal is split because a hex escape takes in as many hex digits as follow, and 'b' is
  // one: "\xacb" would be a single escape.
  EXPECT_EQ(decode("a\xe2\x82\xac"
                   "b"),
            (Keys{'a', 'b'}));
  // All four bytes of the character are consumed before it is dropped, so no stray key comes from
  // its tail.
  EXPECT_EQ(decode("\xf0\x9f\x98\x80z"), Keys{'z'});  // an emoji
}

TEST(KeyDecoder, InvalidUtf8IsDropped) {
  for (std::string_view bytes : {
           "\x80",              // a lone continuation byte
           "\xff",              // never in UTF-8
           "\xc0\xaf",          // overlong "/"
           "\xe0\x80\xaf",      // overlong "/"
           "\xed\xa0\x80",      // a surrogate
           "\xf4\x90\x80\x80",  // past U+10FFFF
           "\xf5\x80\x80\x80",  // no such lead byte
           "\xc3",              // cut short by the end
       }) {
    EXPECT_EQ(decode(bytes), Keys{}) << testing::PrintToString(bytes);
  }
  // A character cut short does not swallow the byte that cut it.
  EXPECT_EQ(decode("\xc3z"), Keys{'z'});
  // The Esc both ends the half character and starts a sequence of its own, which must still be
  // read as Up.
  EXPECT_EQ(decode("\xe2\x82\x1b[A"), Keys{kKeyUp});
}

TEST(KeyDecoder, ArbitraryBytesGiveOnlyKeyCodes) {
  // The codes above 255 that the decoder may give; a new extended key has to be added here or the
  // random run may reject it.
  std::set<int> extended = {kKeyHome, kKeyUp,   kKeyPgUp, kKeyLeft, kKeyRight,   kKeyEnd,
                            kKeyDown, kKeyPgDn, kKeyIns,  kKeyDel,  kKeyShiftTab};
  for (int n = 1; n <= 12; ++n) {
    for (const Held held : {Held::kNone, Held::kShift, Held::kCtrl, Held::kAlt})
      extended.insert(function_key(n, held));
  }
  for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
    extended.insert(alt_key(c));
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937 random(437);
  // Escapes and sequence bytes are common, so that sequences are cut in every way.
  const std::string_view likely = "\x1b\x1b[[O;12345~^@ABPZ$x\xc3\xa9\xe2\x80";
  KeyDecoder decoder;
  Keys keys;
  auto now = kStart;
  for (int i = 0; i < 200000; ++i) {
    const unsigned value = random();
    // One value in three gives an arbitrary byte, taken from bits 8 to 15; the others pick from
    // the likely bytes. Those are chars that may be negative, but the cast keeps the low eight
    // bits, so '\xc3' still becomes 0xC3.
    const auto byte = static_cast<unsigned char>(
        value % 3 == 0 ? value >> 8 : likely[(value >> 8) % likely.size()]);
    // A jump of 60 ms exceeds the timeout, so about one byte in 61 arrives after any pending
    // sequence has expired; the rest arrive with no gap.
    now += milliseconds(value % 61 == 0 ? 60 : 0);
    // Called only now and then, so feed() often has to notice an expired sequence alone.
    if (value % 53 == 0) decoder.idle(now, keys);
    decoder.feed(byte, now, keys);
  }
  // At 50 ms after the last byte its deadline is reached, so nothing may remain pending.
  decoder.idle(now + milliseconds(50), keys);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  ASSERT_FALSE(keys.empty());
  for (int key : keys) {
    // Zero is not a key code, although NUL bytes do occur in the random input.
    const bool valid = (key >= 1 && key <= 255) || extended.count(key) == 1;
    ASSERT_TRUE(valid) << key;
  }
}

// The explicit length keeps the NUL in the view; built from the literal alone it would be empty.
TEST(KeyDecoder, NulGivesNoKey) { EXPECT_EQ(decode(std::string_view("\0a", 2)), Keys{'a'}); }

// A typed character gives the byte of the machine's page; one the page
// lacks gives no key, and is counted as refused for the key tone.
TEST(KeyDecoder, CharactersBecomeThePagesBytes) {
  // Refusals are counted by character, not by byte: "ж€" is five bytes of UTF-8 and counts as 2 on
  // page 850. The same character can have different codes on different pages, as ¶ does on 863 and
  // 866.
  const struct {
    int page;
    std::string_view typed;
    Keys keys;
    int refused;
  } cases[] = {
      {866, "ж", {0xA6}, 0},
      {866, "Ёa", {0xF0, 'a'}, 0},
      {866, "é", {}, 1},
      {437, "ж", {}, 1},
      {437, "é", {0x82}, 0},
      {850, "éÁ", {0x82, 0xB5}, 0},
      {850, "ж€", {}, 2},
      {737, "Ωω", {0x97, 0xE0}, 0},
      {862, "שלום", {0x99, 0x8C, 0x85, 0x8D}, 0},
      {852, "Łł", {0x9D, 0x88}, 0},
      {863, "¶", {0x86}, 0},
      {866, "¶►", {0x14, 0x10}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + std::string(c.typed));
    set_code_page(c.page);
    KeyDecoder decoder;
    Keys keys;
    for (char byte : c.typed) decoder.feed(static_cast<unsigned char>(byte), kStart, keys);
    decoder.idle(kStart + std::chrono::seconds(1), keys);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(decoder.take_refused(), c.refused);
    // Taking the count also clears it, so a second call finds nothing.
    EXPECT_EQ(decoder.take_refused(), 0);
  }
  // The page belongs to the machine, not to a decoder. Left at 866, the last one set, it would
  // make é give no key in a later test of the same process that expects 130.
  machine().reset();
}

}  // namespace
}  // namespace kalvent::platform
