/*
 * Settles which code page a table's text is in and converts that text to UTF-8 and back.
 * ResolveEncoding takes the first source that yields a name, putting what a program or a .cpg file
 * wrote through CodePageName and a driver byte through kDrivers. A TextCodec built from such a
 * name tries the page once in its constructor and keeps the outcome: pass bytes on, look them up,
 * or call iconv. Its two conversions only read that state, and each one that needs iconv opens a
 * Converter of its own.
 */
#include "toolkit/dbase/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::toolkit::dbase {

namespace {

// One iconv converter, closed on every path.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole text converted and the converter flushed (CP1258 holds back
  // its last letter until then). Bytes that do not convert become
  // `replacement`, or fail the whole text when it is empty.
  bool convert(std::string_view in, std::string& out, std::string_view replacement) {
    out.clear();
    std::array<char, 1024> buffer;
    char* from = const_cast<char*>(in.data());
    std::size_t from_left = in.size();
    bool flushing = false;
    while (true) {
      char* to = buffer.data();
      std::size_t to_left = buffer.size();
      const std::size_t result = flushing ? ::iconv(cd_, nullptr, nullptr, &to, &to_left)
                                          : ::iconv(cd_, &from, &from_left, &to, &to_left);
      // errno is taken at once, before the append below can change it.
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
      out.append(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
      // The buffer is full: iconv has moved `from` past what it converted, so the next round goes
      // on from there with an empty buffer.
      if (error == E2BIG) continue;
      if (error == EILSEQ || error == EINVAL) {
        if (replacement.empty()) return false;
        out.append(replacement);
        // One byte is skipped, not a whole sequence, so a letter cut off at the end gives one
        // replacement for each byte left.
        ++from;
        --from_left;
        continue;
      }
      if (error != 0) return false;
      if (flushing) return true;
      // Input is used up. The call with null input writes what was held back and returns the
      // converter to its initial state, which is why one Converter can serve many texts in turn.
      flushing = true;
    }
  }

 private:
  iconv_t cd_;
};

// Three bytes long, so it fits an entry of TextCodec's table.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text: "1251" gives 1251, while "1251x", an empty text or a
  // value too large for int gives none.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

bool iconv_knows(const std::string& name) { return Converter("UTF-8", name).ok(); }

// The driver bytes of the common xBase table, with the page each names.
struct Driver {
  std::uint8_t byte;
  std::string_view page;
};
constexpr Driver kDrivers[] = {
    // The first byte of each page is the one a new table is given.
    {0x01, "CP437"},
    {0x09, "CP437"},
    {0x0B, "CP437"},
    {0x0D, "CP437"},
    {0x0F, "CP437"},
    {0x11, "CP437"},
    {0x15, "CP437"},
    {0x18, "CP437"},
    {0x19, "CP437"},
    {0x1B, "CP437"},
    {0x02, "CP850"},
    {0x0A, "CP850"},
    {0x0E, "CP850"},
    {0x10, "CP850"},
    {0x12, "CP850"},
    {0x14, "CP850"},
    {0x16, "CP850"},
    {0x1A, "CP850"},
    {0x1D, "CP850"},
    {0x25, "CP850"},
    {0x37, "CP850"},
    {0x03, "CP1252"},
    {0x57, "CP1252"},
    {0x58, "CP1252"},
    {0x59, "CP1252"},
    {0x04, "MACINTOSH"},
    {0x08, "CP865"},
    {0x17, "CP865"},
    {0x66, "CP865"},
    {0x13, "CP932"},
    {0x7B, "CP932"},
    {0x1C, "CP863"},
    {0x6C, "CP863"},
    {0x64, "CP852"},
    {0x1F, "CP852"},
    {0x22, "CP852"},
    {0x23, "CP852"},
    {0x40, "CP852"},
    {0x87, "CP852"},
    {0x24, "CP860"},
    {0x26, "CP866"},
    {0x65, "CP866"},
    {0x7A, "CP936"},
    {0x4D, "CP936"},
    {0x79, "CP949"},
    {0x4E, "CP949"},
    {0x78, "CP950"},
    {0x4F, "CP950"},
    {0x50, "CP874"},
    {0x7C, "CP874"},
    {0x67, "CP861"},
    {0x68, "CP895"},
    {0x69, "CP620"},
    {0x6A, "CP737"},
    {0x86, "CP737"},
    {0x6B, "CP857"},
    {0x88, "CP857"},
    {0x7D, "CP1255"},
    {0x7E, "CP1256"},
    {0x96, "MAC-CYRILLIC"},
    {0x97, "MAC-CENTRALEUROPE"},
    {0x98, "CP10006"},
    {0xC8, "CP1250"},
    {0xC9, "CP1251"},
    {0xCA, "CP1254"},
    {0xCB, "CP1253"},
    {0xCC, "CP1257"},
};

}  // namespace

std::optional<std::string> CodePageName(std::string_view written) {
  const std::string name = upper(trimmed(written));
  if (name.empty()) return {};
  if (name == "65001" || name == "UTF-8" || name == "UTF8") return "UTF-8";
  if (const auto number = whole_number(name)) {
    // Only bare numbers in these ranges get the CP prefix, "1251" becoming "CP1251"; other numbers
    // go on to the tests below.
    if ((*number >= 437 && *number <= 950) || (*number >= 1250 && *number <= 1258)) {
      return "CP" + std::to_string(*number);
    }
  }
  if (name.starts_with("ANSI ")) {
    if (const auto number = whole_number(trimmed(std::string_view(name).substr(5)))) {
      return "CP" + std::to_string(*number);
    }
  }
  if (name.starts_with("8859")) {
    std::string_view part = std::string_view(name).substr(4);
    // The hyphen is optional: "8859-5" and "88595" both give "ISO-8859-5".
    if (part.starts_with('-')) part.remove_prefix(1);
    if (const auto number = whole_number(part)) return "ISO-8859-" + std::to_string(*number);
  }
  // The name goes back in upper case, "koi8-r" as "KOI8-R".
  if (iconv_knows(name)) return name;
  return {};
}

std::string DriverByteCodePage(std::uint8_t driver) {
  for (const Driver& entry : kDrivers) {
    if (entry.byte == driver) return std::string(entry.page);
  }
  return {};
}

std::uint8_t DriverByteOf(std::string_view iconv_name) {
  const std::string name = upper(iconv_name);
  for (const Driver& entry : kDrivers) {
    // The first match wins, so the order of kDrivers matters: CP852 gives 0x64, though 0x1F names
    // it too.
    if (entry.page == name) return entry.byte;
  }
  return 0;
}

std::string SiblingName(std::string_view table_name, std::string_view extension) {
  // The extension is what follows the last dot after the last separator.
  const std::size_t separator = table_name.find_last_of("\\/:");
  const std::size_t dot = table_name.rfind('.');
  // A dot before the last separator belongs to a directory: "DATA.DIR\SALES" has no extension and
  // becomes "DATA.DIR\SALES.CPG", while "SALES.DBF" becomes "SALES.CPG".
  const bool has_extension =
      dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
  std::string name(has_extension ? table_name.substr(0, dot) : table_name);
  return name + "." + std::string(extension);
}

TableEncoding ResolveEncoding(std::string_view table_name, std::string_view given,
                              std::uint8_t driver) {
  if (!given.empty()) {
    const std::optional<std::string> name = CodePageName(given);
    // A name the program gave never falls through to the .cpg file or the driver byte.
    if (!name) platform::fail(platform::ErrorCode::kIllegalFunctionCall, given);
    return {*name, EncodingSource::kProgram};
  }
  const std::string cpg = SiblingName(table_name, "CPG");
  if (platform::names_regular_file(cpg)) {
    platform::ByteFile file(cpg, platform::ByteFile::Access::kReadOnly);
    const std::string head = file.read(1, 256);
    // Without a line break the whole head is the line. The view points into `head`, which must
    // outlive it.
    const std::string_view line = std::string_view(head).substr(0, head.find_first_of("\r\n"));
    // An empty or unrecognised line is no error; the driver byte decides then.
    if (const std::optional<std::string> name = CodePageName(line)) {
      return {*name, EncodingSource::kCpgFile};
    }
  }
  std::string page = DriverByteCodePage(driver);
  if (page.empty()) return {};
  return {std::move(page), EncodingSource::kDriverByte};
}

std::string_view SourceName(EncodingSource source) {
  switch (source) {
    case EncodingSource::kProgram:
      return "the program";
    case EncodingSource::kCpgFile:
      return ".cpg file";
    case EncodingSource::kDriverByte:
      return "language driver byte";
    case EncodingSource::kNone:
      break;
  }
  return "none stated";
}

TextCodec::TextCodec(std::string_view iconv_name) : name_(iconv_name) {
  // Leaves converts_ false, so to_utf8 passes bytes on unchanged. The name is kept because
  // from_utf8 still tells UTF-8 from the rest by it.
  if (name_.empty() || name_ == "UTF-8" || !iconv_knows(name_)) return;
  // Set before the trial below: each early return from there on leaves a codec that works through
  // iconv, with a partly filled table that is not read.
  converts_ = true;
  // Each byte alone, then all of them at once: the same when no byte
  // combines with another.
  Converter converter("UTF-8", name_);
  std::string all_bytes;
  std::string each;
  std::string out;
  for (int byte = 1; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    all_bytes += c;
    // A table entry holds four bytes, so a byte that converts to more rules the table out.
    if (!converter.convert(std::string_view(&c, 1), out, kReplacement) || out.size() > 4) return;
    std::copy(out.begin(), out.end(), table_[static_cast<std::size_t>(byte)].begin());
    table_lengths_[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(out.size());
    each += out;
  }
  // The loop starts at 1, so the zero byte is entered by hand; with length 0 it would vanish from
  // converted text.
  table_lengths_[0] = 1;
  table_[0][0] = '\0';
  // In CP932 a lead byte alone gives the replacement but joins the byte after it in the full run,
  // so the two results differ and iconv stays in use.
  if (!converter.convert(all_bytes, out, kReplacement) || out != each) return;
  by_table_ = true;
}

void TextCodec::to_utf8(std::string_view bytes, std::string& out) const {
  if (!converts_) {
    out.assign(bytes);
    return;
  }
  if (by_table_) {
    out.clear();
    // Letters of ASCII are themselves in every page with a table.
    std::size_t plain = 0;
    while (plain < bytes.size() && static_cast<unsigned char>(bytes[plain]) < 0x80) ++plain;
    // Pure ASCII text is copied whole, without a lookup for each byte.
    if (plain == bytes.size()) {
      out.assign(bytes);
      return;
    }
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
      // Through unsigned char, byte 0xE0 is index 224; a signed char would make it negative.
      const auto index = static_cast<unsigned char>(c);
      out.append(table_[index].data(), table_lengths_[index]);
    }
    return;
  }
  Converter converter("UTF-8", name_);
  converter.convert(bytes, out, kReplacement);
}

bool TextCodec::from_utf8(std::string_view text, std::string& out) const {
  if (!converts_ && name_ != "UTF-8") {
    out.assign(text);
    return true;
  }
  // UTF-8 in UTF-8 still has to be whole.
  Converter converter(converts_ ? name_ : "UTF-8", "UTF-8");
  // The empty replacement makes convert stop at the first character that does not fit; `out` then
  // holds only the part before it.
  return converter.ok() && converter.convert(text, out, {});
}

}  // namespace kalvent::toolkit::dbase
