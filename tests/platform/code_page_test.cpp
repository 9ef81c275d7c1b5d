/*
 * Converts screen bytes to UTF-8 and back under the selected code page, and checks the page tables
 * against the CP437 functions and glibc's iconv. The selected page is state shared by the free
 * functions: `set_code_page` chooses it, and the conversions and `current_code_page` then work
 * from it. A case therefore has to select its page before it converts anything. The fixture resets
 * the machine after each test, which brings back page 437, and some tests rely on starting there.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/cp437.h"
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {
namespace {

using testing::fatal_error_of;

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { machine().reset(); }
};

// One text in two encodings: `bytes` as the page stores it, `utf8` as the same characters in
// UTF-8. Each pair is checked in both directions.
struct PageCase {
  int page;
  std::string bytes;
  std::string utf8;
};

// A few of each page's own characters, letters and signs from its upper half.
const std::vector<PageCase> kPageCases = {
    {437, "\x82\x90\xE1", "éÉß"}, {737, "\x80\x98\xE0", "Ααω"}, {775, "\x80\xD0\xEE", "ĆąŅ"},
    {850, "\x90\xB5\xCF", "ÉÁ¤"}, {852, "\xA5\x9F\xE6", "ąčŠ"}, {855, "\xEA\xE7\xB7", "Жуи"},
    {857, "\x8D\x98\x9E", "ıİŞ"}, {860, "\x84\x8E\x9B", "ãÃ¢"}, {861, "\x8B\x8C\x98", "Ððý"},
    {862, "\x80\x9A\xA4", "אתñ"}, {863, "\x84\x86\x8F", "Â¶§"}, {865, "\x9B\x9D\xAF", "øØ¤"},
    {866, "\x80\xA6\xF0", "АжЁ"}, {869, "\x86\xD6\xE0", "Άαζ"},
};

TEST_F(CodePageTest, EveryPageShowsAndTakesItsOwnCharacters) {
  // Has to come before the first `set_code_page`, as it checks the page a fresh machine starts
  // with.
  EXPECT_EQ(code_page(), 437);
  for (const PageCase& c : kPageCases) {
    SCOPED_TRACE(c.page);
    set_code_page(c.page);
    EXPECT_EQ(code_page(), c.page);
    EXPECT_EQ(utf8_from_screen_text(c.bytes), c.utf8);
    EXPECT_EQ(screen_text_from_utf8(c.utf8), c.bytes);
    // ASCII is the same in every page.
    EXPECT_EQ(utf8_from_screen_text("Az 09~"), "Az 09~");
  }
}

TEST_F(CodePageTest, ControlBytesKeepTheirCp437GlyphsInEveryPage) {
  std::string controls;
  // Starts at 1 because byte 0 shows as a space, which belongs to 0x20, so it could not make the
  // round trip.
  for (int byte = 1; byte < 0x20; ++byte) controls += static_cast<char>(byte);
  controls += '\x7F';
  for (const int page : {866, 737, 862}) {
    SCOPED_TRACE(page);
    set_code_page(page);
    EXPECT_EQ(utf8_from_screen_text(controls), cp437_to_utf8(controls));
    EXPECT_EQ(screen_text_from_utf8(cp437_to_utf8(controls)), controls);
    // The length is given explicitly: a plain "\0" literal would be taken as an empty string.
    EXPECT_EQ(utf8_from_screen_text(std::string(1, '\0')), " ");
  }
  set_code_page(866);
  // Spelled-out glyphs pin the result independently of `cp437_to_utf8`, which supplies the
  // expected text in the loop.
  EXPECT_EQ(utf8_from_screen_text("\x01\x10\x14\x15\x1E\x7F"), "☺►¶§▲⌂");
}

// A byte in the page's upper half wins over a control glyph: 863 gives ¶ as 0x86, while 866 has no
// ¶ there and falls back to 0x14.
TEST_F(CodePageTest, ACharacterThatIsAlsoAControlGlyphGivesThePagesOwnByte) {
  const struct {
    int page;
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {863, "¶§", "\x86\x8F"},  // the page's own
      {850, "¶§", "\xF4\xF5"},
      {866, "¶§", "\x14\x15"},  // 866 has neither: CP437's glyphs
      {437, "¶§", "\x14\x15"},
  };
  for (const auto& c : cases) {
    set_code_page(c.page);
    EXPECT_EQ(screen_text_from_utf8(c.utf8), c.bytes) << c.page;
  }
}

// One question mark stands for a whole character, however many UTF-8 bytes it takes: € is three
// bytes and gives one. In the broken sequence only 0xC3 is replaced, and the bracket after it
// survives.
TEST_F(CodePageTest, CharactersThePageLacksBecomeQuestionMarks) {
  const struct {
    int page;
    const char* utf8;
    const char* bytes;
  } cases[] = {
      {437, "ж€", "??"},
      {866, "é€ж", "??\xA6"},
      {850, "日本", "??"},
      {866, "\xC3(", "?("},          // a broken sequence
      {869, "\xE0\x80\x80", "???"},  // an overlong form, byte by byte
  };
  for (const auto& c : cases) {
    set_code_page(c.page);
    EXPECT_EQ(screen_text_from_utf8(c.utf8), c.bytes) << c.page << " " << c.utf8;
  }
}

TEST_F(CodePageTest, OtherPagesAreIllegalAndLeaveThePageAsItWas) {
  // A page other than the default, so that a refused call which fell back to 437 would be noticed.
  set_code_page(866);
  for (const int page : {0, 1251, 858, -437, 438}) {
    EXPECT_EQ(fatal_error_of([page] { set_code_page(page); }).code(),
              ErrorCode::kIllegalFunctionCall)
        << page;
  }
  EXPECT_EQ(code_page(), 866);
  machine().reset();
  EXPECT_EQ(code_page(), 437);
}

TEST_F(CodePageTest, Page437TableIsTheCp437GlyphTable) {
  const CodePageTable& page = current_code_page();
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(page.glyph_utf8(b), cp437_glyph_utf8(b)) << byte;
    // Bytes 0 and 255 are compared by glyph only.
    if (byte > 0 && byte < 255) {
      EXPECT_EQ(page.character(b), cp437_to_unicode(b)) << byte;
    }
  }
}

// The generated tables agree with glibc's iconv, byte for byte; a byte
// iconv refuses is one the page leaves without a character.
TEST_F(CodePageTest, TablesAreGlibcIconvs) {
  const struct {
    int page;
    const char* iconv_name;
  } pages[] = {{437, "IBM437"}, {737, "CP737"},  {775, "CP775"},  {850, "IBM850"}, {852, "IBM852"},
               {855, "IBM855"}, {857, "IBM857"}, {860, "IBM860"}, {861, "IBM861"}, {862, "IBM862"},
               {863, "IBM863"}, {865, "IBM865"}, {866, "IBM866"}, {869, "IBM869"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.iconv_name);
    // Naming the byte order keeps iconv from writing a byte order mark first, so one character
    // fills the four bytes of `out` exactly.
    const iconv_t converter = iconv_open("UTF-32LE", p.iconv_name);
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    set_code_page(p.page);
    for (int byte = 0x80; byte < 256; ++byte) {
      char in = static_cast<char>(byte);
      char out[4] = {};
      // iconv moves both pointers and lowers both counts, so they are set afresh for every byte.
      char* in_at = &in;
      char* out_at = out;
      std::size_t in_left = 1;
      std::size_t out_left = sizeof out;
      const bool converted =
          iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
      // Joins the little-endian bytes: 0x80 in page 866 comes out as 10 04 00 00, giving U+0410.
      // The fourth byte is always zero, since Unicode ends at U+10FFFF. The unsigned casts prevent
      // sign extension.
      const char32_t expected =
          converted ? static_cast<char32_t>(static_cast<unsigned char>(out[0]) |
                                            static_cast<unsigned char>(out[1]) << 8 |
                                            static_cast<unsigned char>(out[2]) << 16)
                    : U'\uFFFD';
      EXPECT_EQ(current_code_page().character(static_cast<std::uint8_t>(byte)), expected) << byte;
    }
    iconv_close(converter);
  }
}

// Bytes without a capital in their page come back unchanged, such as ß (0xE1) in 437 and א (0x80)
// in 862.
TEST_F(CodePageTest, PagesUpperCaseTheirOwnLetters) {
  const struct {
    int page;
    std::uint8_t lower;
    std::uint8_t upper;
  } cases[] = {
      {437, 0x82, 0x90}, {437, 0xE1, 0xE1}, {850, 0xA0, 0xB5}, {866, 0xA6, 0x86},
      {866, 0xF1, 0xF0}, {737, 0x98, 0x80}, {437, 'z', 'Z'},   {862, 0x80, 0x80},
  };
  for (const auto& c : cases) {
    set_code_page(c.page);
    // Widened to int because a `std::uint8_t` would print as a character.
    EXPECT_EQ(current_code_page().upper(c.lower), c.upper) << c.page << " " << int{c.lower};
  }
}

}  // namespace
}  // namespace kalvent::platform
