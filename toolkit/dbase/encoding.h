// A table's encoding: where it comes from (the program, a .cpg file beside
// the table, the language driver byte) and the text of its fields turned
// into UTF-8 and back through iconv.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvent::toolkit::dbase {

enum class EncodingSource { kNone, kProgram, kCpgFile, kDriverByte };

struct TableEncoding {
  std::string name;  // the iconv name; empty when none is stated
  EncodingSource source = EncodingSource::kNone;
};

// The iconv name of a code page as .cpg files and programs write it
// ("1251", "ANSI 1251", "UTF8", "8859-5", "koi8-r"); none for a name iconv
// does not know.
std::optional<std::string> CodePageName(std::string_view written);

// The code page of a language driver byte; empty for 0 and unknown bytes.
// Some (Kamenicky, Mazovia) are pages iconv does not know.
std::string DriverByteCodePage(std::uint8_t driver);
// The driver byte that names the code page, 0 for none.
std::uint8_t DriverByteOf(std::string_view iconv_name);

// The DOS name of the file beside the table with the other extension.
std::string SiblingName(std::string_view table_name, std::string_view extension);

// The table's encoding: the program's (refused with "Illegal function
// call" when iconv does not know it), else the first line of NAME.cpg,
// else the driver byte.
TableEncoding ResolveEncoding(std::string_view table_name, std::string_view given,
                              std::uint8_t driver);

std::string_view SourceName(EncodingSource source);

// Field text between the table's bytes and UTF-8. Without an encoding, or
// with one iconv does not know, bytes pass as they stand.
class TextCodec {
 public:
  TextCodec() = default;
  explicit TextCodec(std::string_view iconv_name);

  bool converts() const { return converts_; }
  // Bytes that name no character become U+FFFD.
  void to_utf8(std::string_view bytes, std::string& out) const;
  // False when the text holds a character the encoding cannot hold, or is
  // not UTF-8.
  bool from_utf8(std::string_view text, std::string& out) const;

 private:
  std::string name_;
  bool converts_ = false;
  // Pages whose every byte stands for one character by itself, looked up
  // without iconv; others (UTF-8, the Asian pages, CP1255 and CP1258, which
  // combine letters) go through iconv for each text.
  bool by_table_ = false;
  std::array<std::array<char, 4>, 256> table_{};
  std::array<std::uint8_t, 256> table_lengths_{};
};

}  // namespace kalvent::toolkit::dbase
