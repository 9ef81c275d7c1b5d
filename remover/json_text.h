// JSON text read in one pass, or into a tree, remembering where every value
// and member stands, so that edits can be made in the text itself and every
// byte not edited stays as the writer wrote it.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvent::remover {

// A text that is not what it claims to be: `byte` counts from 0.
// `byte` counts from 0; -1 names none. `file` is given by the caller that
// knows it (NamingFailures).
class BadBookmarkFile : public std::runtime_error {
 public:
  BadBookmarkFile(const std::string& what, std::int64_t byte, std::string file = {})
      : std::runtime_error(what), byte_(byte), file_(std::move(file)) {}
  std::int64_t byte() const { return byte_; }
  const std::string& file() const { return file_; }

 private:
  std::int64_t byte_;
  std::string file_;
};

// Runs `job`; a BadBookmarkFile from it goes on naming `file`.
template <typename Job>
auto NamingFailures(std::string_view file, Job&& job) {
  try {
    return job();
  } catch (const BadBookmarkFile& bad) {
    if (!bad.file().empty()) throw;
    throw BadBookmarkFile(bad.what(), bad.byte(), std::string(file));
  }
}

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  std::size_t begin = 0;            // the value's first byte
  std::size_t end = 0;              // after its last byte
  std::vector<JsonMember> members;  // an object's, in the text's order
  std::vector<JsonValue> items;     // an array's

  // The member so named (its name unescaped), or null.
  const JsonValue* member(std::string_view name) const;
  bool is_string() const { return kind == Kind::kString; }
};

struct JsonMember {
  std::size_t name_begin = 0;  // the name's opening quote
  std::string name;            // unescaped
  JsonValue value;
};

// The whole text as one value, with blanks around it only; anything else
// throws BadBookmarkFile naming the byte.
JsonValue ParseJson(std::string_view text);

// A string value's text unescaped, as UTF-8.
std::string StringOf(std::string_view text, const JsonValue& value);

namespace json_detail {

// Deeper than any bookmark tree, shallow enough for the stack.
inline constexpr int kMostDepth = 512;

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename Handler>
class Scanner {
 public:
  Scanner(std::string_view text, Handler& handler) : text_(text), handler_(handler) {}

  void document() {
    skip_blanks();
    parse_value(0);
    skip_blanks();
    if (at_ != text_.size()) fail("more text after the JSON value");
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw BadBookmarkFile(at_ >= text_.size() && what != "more text after the JSON value"
                              ? "JSON text ends early"
                              : what,
                          static_cast<std::int64_t>(at_));
  }

  void skip_blanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void expect(char c, const char* what) {
    if (peek() != c || at_ >= text_.size()) fail(what);
    ++at_;
  }

  void parse_value(int depth) {
    if (depth > kMostDepth) fail("JSON nested too deeply");
    const std::size_t begin = at_;
    if (at_ >= text_.size()) fail("JSON text ends early");
    JsonValue::Kind kind = JsonValue::Kind::kNull;
    switch (text_[at_]) {
      case '{':
        handler_.object_begin(begin);
        parse_object(depth);
        handler_.object_end(at_);
        return;
      case '[':
        handler_.array_begin(begin);
        parse_array(depth);
        handler_.array_end(at_);
        return;
      case '"':
        kind = JsonValue::Kind::kString;
        skip_string();
        break;
      case 't':
        kind = JsonValue::Kind::kBool;
        word("true");
        break;
      case 'f':
        kind = JsonValue::Kind::kBool;
        word("false");
        break;
      case 'n':
        word("null");
        break;
      default:
        kind = JsonValue::Kind::kNumber;
        number();
    }
    handler_.scalar(kind, begin, at_);
  }

  void word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) fail("not a JSON value");
    at_ += w.size();
  }

  void digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == start) fail("not a JSON number");
  }

  void number() {
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else {
      digits();
    }
    if (peek() == '.') {
      ++at_;
      digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      digits();
    }
  }

  // The first '"', '\\' or control byte from `from`, or the end: eight
  // bytes at a time, as most of a bookmark file's bytes are in strings.
  std::size_t special_byte(std::size_t from) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    std::size_t i = from;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      const std::uint64_t quotes = word ^ (kOnes * '"');
      const std::uint64_t slashes = word ^ (kOnes * '\\');
      // A byte below 0x20, or one that is a quote or backslash (zero here).
      const std::uint64_t found = ((word - kOnes * 0x20) & ~word) | ((quotes - kOnes) & ~quotes) |
                                  ((slashes - kOnes) & ~slashes);
      if ((found & kHighs) != 0) break;
    }
    for (; i < size; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (c == '"' || c == '\\' || c < 0x20) return i;
    }
    return size;
  }

  // Past a string, checking its escapes and that no control byte is in it.
  void skip_string() {
    ++at_;
    for (;;) {
      const std::size_t stop = special_byte(at_);
      if (stop < text_.size() && static_cast<unsigned char>(text_[stop]) < 0x20) {
        at_ = stop;
        fail("a control character inside a JSON string");
      }
      at_ = stop;
      if (at_ >= text_.size()) fail("JSON text ends early");
      if (text_[at_] == '"') {
        ++at_;
        return;
      }
      ++at_;  // the backslash
      const char e = peek();
      if (e == 'u') {
        for (int i = 1; i <= 4; ++i) {
          if (at_ + i >= text_.size() || HexDigit(text_[at_ + i]) < 0) {
            fail("a bad \\u escape in a JSON string");
          }
        }
        at_ += 5;
      } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
        ++at_;
      } else {
        fail("a bad escape in a JSON string");
      }
    }
  }

  void parse_object(int depth) {
    ++at_;
    skip_blanks();
    if (peek() == '}' && at_ < text_.size()) {
      ++at_;
      return;
    }
    for (;;) {
      skip_blanks();
      if (peek() != '"' || at_ >= text_.size()) fail("a JSON member name was expected");
      const std::size_t name_begin = at_;
      skip_string();
      handler_.member(name_begin, at_);
      skip_blanks();
      expect(':', "':' was expected after a JSON member name");
      skip_blanks();
      parse_value(depth + 1);
      handler_.member_end(at_);
      skip_blanks();
      if (peek() == ',' && at_ < text_.size()) {
        ++at_;
        continue;
      }
      expect('}', "',' or '}' was expected in a JSON object");
      return;
    }
  }

  void parse_array(int depth) {
    ++at_;
    skip_blanks();
    if (peek() == ']' && at_ < text_.size()) {
      ++at_;
      return;
    }
    for (;;) {
      skip_blanks();
      handler_.item();
      parse_value(depth + 1);
      skip_blanks();
      if (peek() == ',' && at_ < text_.size()) {
        ++at_;
        continue;
      }
      expect(']', "',' or ']' was expected in a JSON array");
      return;
    }
  }

  std::string_view text_;
  Handler& handler_;
  std::size_t at_ = 0;
};

}  // namespace json_detail

// One pass through the whole text as one value, with blanks around it only,
// telling `handler` of each part as it is read: object_begin(at),
// member(name_begin, name_end) (the name's quotes included), member_end(at)
// after its value, object_end(at) after the '}', array_begin(at), item()
// before each item, array_end(at), scalar(kind, begin, end). Anything else
// throws BadBookmarkFile naming the byte, as ParseJson does.
template <typename Handler>
void ScanJson(std::string_view text, Handler& handler) {
  json_detail::Scanner<Handler>(text, handler).document();
}

}  // namespace kalvent::remover
