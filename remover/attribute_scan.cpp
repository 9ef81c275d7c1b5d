#include "remover/attribute_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <kalvent/platform/codepage/ascii_case.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvent::remover {

namespace {

constexpr int kEnd = -1;

// What a byte may be, as bits: a table read once a byte rather than a chain
// of comparisons.
enum ByteClass : std::uint8_t { kBlank = 1, kInName = 2, kInBareValue = 4 };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    const bool bracket = c == '<' || c == '>';
    classes[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
        (blank ? kBlank : 0) | (!blank && !bracket && c != '=' ? kInName : 0) |
        (!blank && !bracket ? kInBareValue : 0));
  }
  return classes;
}();

#if defined(__SSE2__)
// Sixteen bytes at a time: most names and values end within the first
// sixteen, where a byte at a time costs a comparison and a branch each.
__m128i Load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i Equal(__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); }

// Bits of the bytes that end a name (a blank, '=', '<' or '>') or, with
// `equals_ends` false, a bare value.
unsigned NameEnds(const char* at, bool equals_ends) {
  const __m128i bytes = Load16(at);
  __m128i ends = _mm_or_si128(_mm_or_si128(Equal(bytes, ' '), Equal(bytes, '\t')),
                              _mm_or_si128(Equal(bytes, '\n'), Equal(bytes, '\r')));
  ends = _mm_or_si128(
      ends, _mm_or_si128(Equal(bytes, '\f'), _mm_or_si128(Equal(bytes, '<'), Equal(bytes, '>'))));
  if (equals_ends) ends = _mm_or_si128(ends, Equal(bytes, '='));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

// The first `byte` in [from, end), or null. Most values are a few bytes:
// their first sixteen are looked through before memchr is worth its call.
const char* FindIn(const char* from, const char* end, char byte) {
#if defined(__SSE2__)
  if (end - from >= 16) {
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(Equal(Load16(from), byte)));
    if (hits != 0) return from + std::countr_zero(hits);
    from += 16;
  }
#else
  for (int i = 0; i < 16 && from != end; ++i, ++from) {
    if (*from == byte) return from;
  }
#endif
  return static_cast<const char*>(std::memchr(from, byte, static_cast<std::size_t>(end - from)));
}

// The window's bytes read in runs, without asking the window for each.
class Reader {
 public:
  Reader(InputWindow& input, std::int64_t offset) : input_(input), base_(offset) {}

  int peek() {
    if (next_ == end_ && !refill()) return kEnd;
    return static_cast<unsigned char>(*next_);
  }
  void next() { ++next_; }
  std::int64_t offset() const { return base_ + (next_ - begin_); }
  void move_to(std::int64_t offset) {
    if (offset >= base_ && offset <= base_ + (end_ - begin_)) {
      next_ = begin_ + (offset - base_);
    } else {
      forget(offset);
    }
  }
  // The bytes from `from` to here, when the reader still holds them all.
  std::optional<std::string_view> since(std::int64_t from) const {
    if (from < base_) return std::nullopt;
    return std::string_view(begin_ + (from - base_), static_cast<std::size_t>(offset() - from));
  }
  // Someone else read the window, which may have moved.
  void forget() { forget(offset()); }
#if defined(__SSE2__)
  // One blank, a name of fewer than sixteen bytes, '=' and a value in '"',
  // all in the bytes at hand: the form of nearly every attribute an export
  // has, read here in a few steps. Gives the name and moves past the value;
  // for any other form gives nothing and stays.
  std::optional<std::string_view> whole_quoted_attribute() {
    if (next_ == end_ && !refill()) return std::nullopt;
    const char* const blank = next_;
    if (end_ - blank < 18 || *blank != ' ') return std::nullopt;
    const unsigned ends = NameEnds(blank + 1, true);
    if (ends == 0 || (ends & 1) != 0) return std::nullopt;
    const char* const name_end = blank + 1 + std::countr_zero(ends);
    if (end_ - name_end < 3 || name_end[0] != '=' || name_end[1] != '"') return std::nullopt;
    const char* const close = FindIn(name_end + 2, end_, '"');
    if (close == nullptr) return std::nullopt;
    next_ = close + 1;
    return std::string_view(blank + 1, static_cast<std::size_t>(name_end - (blank + 1)));
  }
#endif
  // Moves past the bytes of class `of`; gives the byte after them.
  int skip(ByteClass of) {
    for (;;) {
      if (next_ == end_ && !refill()) return kEnd;
#if defined(__SSE2__)
      if (of != kBlank) {
        while (end_ - next_ >= 16) {
          const unsigned ends = NameEnds(next_, of == kInName);
          if (ends != 0) {
            next_ += std::countr_zero(ends);
            return static_cast<unsigned char>(*next_);
          }
          next_ += 16;
        }
      }
#endif
      while (next_ != end_ && (kClasses[static_cast<unsigned char>(*next_)] & of) != 0) ++next_;
      if (next_ != end_) return static_cast<unsigned char>(*next_);
    }
  }
  int skip_blanks() { return skip(kBlank); }
  // Moves to the first `byte` from here on; false when the input ends first.
  bool find(char byte) {
    for (;;) {
      if (next_ == end_ && !refill()) return false;
      if (const char* hit = FindIn(next_, end_, byte)) {
        next_ = hit;
        return true;
      }
      next_ = end_;
    }
  }

 private:
  void forget(std::int64_t offset) {
    base_ = offset;
    begin_ = next_ = end_ = nullptr;
  }
  bool refill() {
    const std::int64_t at = offset();
    const auto bytes = input_.at(at);
    base_ = at;
    begin_ = next_ = bytes.data();
    end_ = bytes.data() + bytes.size();
    return !bytes.empty();
  }

  InputWindow& input_;
  std::int64_t base_;  // the offset of begin_
  const char* begin_ = nullptr;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

// `kept` gets each kept piece; `kReadsWindow`: it may read the window, which
// the reader must then look at afresh.
template <bool kReadsWindow, class Kept>
std::optional<std::int64_t> Scan(InputWindow& input, std::int64_t from,
                                 const AttributeFilter& filter, Kept&& kept,
                                 std::int64_t* stopped) {
  Reader reader(input, from);
  // Up to one byte more than the longest listed name, which tells a longer
  // name from it without holding a name of any length.
  const std::size_t most_name = filter.longest_name() + 1;
  std::string held_name;
  for (;;) {
    const std::int64_t begin = reader.offset();
#if defined(__SSE2__)
    if (const std::optional<std::string_view> name = reader.whole_quoted_attribute()) {
      if (filter.keeps(*name)) {
        kept(AttributePiece{begin, reader.offset()});
        if (kReadsWindow) reader.forget();
      }
      continue;
    }
#endif
    int c = reader.skip_blanks();
    if (c == kEnd || c == '<') {
      if (stopped != nullptr) *stopped = c == kEnd ? kInputEnded : reader.offset();
      return std::nullopt;
    }
    if (c == '>') return reader.offset();
    const std::int64_t name_begin = reader.offset();
    // As a browser reads it, a '=' where a name should start is the name's
    // first byte ('="' too), not a value without a name.
    if (c == '=') reader.next();
    reader.skip(kInName);
    std::int64_t end = reader.offset();
    std::optional<std::string_view> name = reader.since(name_begin);
    if (!name) {
      // It began in the window's last bytes: read it again from there.
      const auto bytes = input.at(
          name_begin, std::min<std::size_t>(most_name, static_cast<std::size_t>(end - name_begin)));
      held_name.assign(bytes.data(),
                       std::min(bytes.size(), static_cast<std::size_t>(end - name_begin)));
      if (held_name.size() > most_name) held_name.resize(most_name);
      name = held_name;
      reader.forget();
    }
    // Decided now: reading on may move the window under the name.
    const bool keep = filter.keeps(*name);
    if (reader.skip_blanks() == '=') {
      reader.next();
      c = reader.skip_blanks();
      if (c == '"' || c == '\'') {
        reader.next();
        if (!reader.find(static_cast<char>(c))) {
          if (stopped != nullptr) *stopped = kInputEnded;
          return std::nullopt;
        }
        reader.next();
      } else {
        reader.skip(kInBareValue);
      }
      end = reader.offset();
    } else {
      // No value: the blanks after the name belong to the next attribute.
      reader.move_to(end);
    }
    if (keep) {
      kept(AttributePiece{begin, end});
      if (kReadsWindow) reader.forget();
    }
  }
}

}  // namespace

std::optional<std::int64_t> FindByte(InputWindow& input, std::int64_t from, char quote) {
  for (std::int64_t offset = from;;) {
    const auto bytes = input.at(offset);
    if (bytes.empty()) return std::nullopt;
    const void* hit = std::memchr(bytes.data(), quote, bytes.size());
    if (hit != nullptr) return offset + (static_cast<const char*>(hit) - bytes.data());
    offset += static_cast<std::int64_t>(bytes.size());
  }
}

std::optional<std::int64_t> ScanAttributes(InputWindow& input, std::int64_t from,
                                           const AttributeFilter& filter,
                                           const std::function<void(AttributePiece)>& kept,
                                           std::int64_t* stopped) {
  return Scan<true>(input, from, filter, kept, stopped);
}

std::optional<std::int64_t> ScanAttributes(InputWindow& input, std::int64_t from,
                                           const AttributeFilter& filter, KeptStretches& kept,
                                           std::int64_t* stopped) {
  kept.clear();
  return Scan<false>(
      input, from, filter, [&kept](AttributePiece piece) { kept.add(piece); }, stopped);
}

}  // namespace kalvent::remover
