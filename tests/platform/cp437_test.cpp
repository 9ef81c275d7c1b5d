/*
 * Checks the conversions between code page 437 and Unicode in both directions, and the UTF-8 text
 * built from them. Whole-table loops establish that glyphs are distinct and read back as their
 * codes, while fixed pairs pin down which glyph belongs to which code. UTF-8 output is read back
 * by a small local decoder, so an error in the encoder cannot cancel itself out.
 */
#include "platform/codepage/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kalvent::platform {
namespace {

// A decoder of our own, so the encoder is checked against something else.
std::vector<char32_t> decode_utf8(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides the length, so the input has to be well-formed UTF-8.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Strips the length marker from the lead byte. For E2 94 80 the length is 3 and the mask 0x0F,
    // leaving 2; the two following bytes add 0x14 and 0, which gives 0x2500.
    char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      // at() throws if the text ends inside a character, so a cut sequence fails the test instead
      // of reading past the end.
      value = (value << 6) | (static_cast<unsigned char>(text.at(i + k)) & 0x3F);
    }
    out.push_back(value);
    i += length;
  }
  return out;
}

// These three codes all show as a space, so they are exempt from the rule that glyphs are unique.
bool is_blank_code(int code) { return code == 0 || code == 32 || code == 255; }

TEST(Cp437, EveryCodeHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
    SCOPED_TRACE(code);
    EXPECT_GE(glyph, U' ');
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << "a control character";
    if (is_blank_code(code)) {
      EXPECT_EQ(glyph, U' ');
    } else {
      EXPECT_NE(glyph, U' ');
      EXPECT_TRUE(seen.insert(glyph).second) << "glyph shared with another code";
    }
  }
  // 256 codes less the three blank ones.
  EXPECT_EQ(seen.size(), 253u);
}

TEST(Cp437, EveryGlyphReadsBackAsItsCode) {
  // Leaves out 0 and 255: their glyph is a space, and a space reads back as 32.
  for (int code = 1; code < 255; ++code) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(unicode_to_cp437(U' '), 32);
  EXPECT_EQ(unicode_to_cp437(U'\0'), 0);
  EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 255);
}

struct GlyphCase {
  int code;
  char32_t glyph;
};

TEST(Cp437, KnownGlyphs) {
  // A round trip would still succeed if two glyphs were swapped in the table; these pairs would
  // not.
  const GlyphCase cases[] = {
      {1, 0x263A},   {2, 0x263B},   {7, 0x2022},   {16, 0x25BA},  {17, 0x25C4},  {31, 0x25BC},
      {65, 'A'},     {126, '~'},    {127, 0x2302}, {128, 0x00C7}, {130, 0x00E9}, {158, 0x20A7},
      {176, 0x2591}, {179, 0x2502}, {191, 0x2510}, {192, 0x2514}, {196, 0x2500}, {201, 0x2554},
      {205, 0x2550}, {217, 0x2518}, {218, 0x250C}, {219, 0x2588}, {225, 0x00DF}, {227, 0x03C0},
      {230, 0x00B5}, {249, 0x2219}, {250, 0x00B7}, {252, 0x207F}, {253, 0x00B2}, {254, 0x25A0},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
    EXPECT_EQ(unicode_to_cp437(c.glyph), c.code) << c.code;
  }
}

TEST(Cp437, AlternativeCharactersAndControlsMapToTheirCodes) {
  // Checked in one direction only, because these characters are extra ways in: 0x25B6 gives 16,
  // but 16 gives 0x25BA.
  const GlyphCase cases[] = {
      {16, 0x25B6}, {17, 0x25C0}, {255, 0x00A0}, {225, 0x03B2}, {230, 0x03BC},
      {1, 0x0001},  {13, 0x000D}, {27, 0x001B},  {127, 0x007F},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(unicode_to_cp437(c.glyph), c.code) << c.code;
}

TEST(Cp437, CharactersWithoutACodeGiveMinusOne) {
  // 0x0080 is here because its value must not be taken for code 128, whose glyph is 0x00C7.
  for (char32_t character : {char32_t{0x20AC}, char32_t{0x0080}, char32_t{0x00A6}, char32_t{0x4E00},
                             char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    EXPECT_EQ(unicode_to_cp437(character), -1) << std::hex << static_cast<unsigned>(character);
  }
}

TEST(Cp437, Utf8OfEveryGlyphDecodesToIt) {
  std::string all;
  for (int code = 0; code < 256; ++code) {
    const std::string utf8 = cp437_glyph_utf8(static_cast<std::uint8_t>(code));
    EXPECT_EQ(decode_utf8(utf8),
              std::vector<char32_t>{cp437_to_unicode(static_cast<std::uint8_t>(code))})
        << code;
    // Code 0 goes in as an ordinary byte, so the conversion must go by the string's length and not
    // stop at a zero.
    all += static_cast<char>(code);
  }
  const std::vector<char32_t> decoded = decode_utf8(cp437_to_utf8(all));
  ASSERT_EQ(decoded.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(decoded[code], cp437_to_unicode(static_cast<std::uint8_t>(code)));
  }
}

TEST(Cp437, TextBecomesUtf8) {
  EXPECT_EQ(cp437_to_utf8("\xDA\xC4\xBF"), "┌─┐");
  EXPECT_EQ(cp437_to_utf8("Caf\x82 \xFE"), "Café ■");
  // The explicit length keeps the zero byte and what follows it in the view; the zero comes out as
  // a space.
  EXPECT_EQ(cp437_to_utf8(std::string_view("a\0b", 3)), "a b");
  EXPECT_EQ(cp437_to_utf8(""), "");
  EXPECT_EQ(cp437_glyph_utf8(130), "\xC3\xA9");
  EXPECT_EQ(cp437_glyph_utf8(196), "\xE2\x94\x80");
  EXPECT_EQ(cp437_glyph_utf8(255), " ");
}

}  // namespace
}  // namespace kalvent::platform
