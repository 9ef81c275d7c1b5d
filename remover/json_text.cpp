#include "remover/json_text.h"

#include <cstring>

namespace kalvent::remover {

namespace {

// Deeper than any bookmark tree, shallow enough for the stack.
constexpr int kMostDepth = 512;

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue document() {
    skip_blanks();
    JsonValue value = parse_value(0);
    skip_blanks();
    if (at_ != text_.size()) fail("more text after the JSON value");
    return value;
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

  JsonValue parse_value(int depth) {
    if (depth > kMostDepth) fail("JSON nested too deeply");
    JsonValue value;
    value.begin = at_;
    if (at_ >= text_.size()) fail("JSON text ends early");
    switch (text_[at_]) {
      case '{':
        value.kind = JsonValue::Kind::kObject;
        parse_object(value, depth);
        break;
      case '[':
        value.kind = JsonValue::Kind::kArray;
        parse_array(value, depth);
        break;
      case '"':
        value.kind = JsonValue::Kind::kString;
        skip_string();
        break;
      case 't':
        value.kind = JsonValue::Kind::kBool;
        word("true");
        break;
      case 'f':
        value.kind = JsonValue::Kind::kBool;
        word("false");
        break;
      case 'n':
        word("null");
        break;
      default:
        value.kind = JsonValue::Kind::kNumber;
        number();
    }
    value.end = at_;
    return value;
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

  // Past a string, checking its escapes and that no control byte is in it.
  void skip_string() {
    ++at_;
    for (;;) {
      const void* hit = nullptr;
      // Runs of plain bytes are passed at memchr's speed.
      const std::size_t rest = text_.size() - at_;
      hit = std::memchr(text_.data() + at_, '"', rest);
      const std::size_t quote =
          hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data())
              : text_.size();
      const void* slash = std::memchr(text_.data() + at_, '\\', quote - at_);
      const std::size_t stop =
          slash ? static_cast<std::size_t>(static_cast<const char*>(slash) - text_.data()) : quote;
      for (std::size_t i = at_; i < stop; ++i) {
        if (static_cast<unsigned char>(text_[i]) < 0x20) {
          at_ = i;
          fail("a control character inside a JSON string");
        }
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

  void parse_object(JsonValue& value, int depth) {
    ++at_;
    skip_blanks();
    if (peek() == '}' && at_ < text_.size()) {
      ++at_;
      return;
    }
    for (;;) {
      skip_blanks();
      if (peek() != '"' || at_ >= text_.size()) fail("a JSON member name was expected");
      JsonMember& member = value.members.emplace_back();
      member.name_begin = at_;
      JsonValue name;
      name.kind = JsonValue::Kind::kString;
      name.begin = at_;
      skip_string();
      name.end = at_;
      member.name = StringOf(text_, name);
      skip_blanks();
      expect(':', "':' was expected after a JSON member name");
      skip_blanks();
      member.value = parse_value(depth + 1);
      skip_blanks();
      if (peek() == ',' && at_ < text_.size()) {
        ++at_;
        continue;
      }
      expect('}', "',' or '}' was expected in a JSON object");
      return;
    }
  }

  void parse_array(JsonValue& value, int depth) {
    ++at_;
    skip_blanks();
    if (peek() == ']' && at_ < text_.size()) {
      ++at_;
      return;
    }
    for (;;) {
      skip_blanks();
      value.items.push_back(parse_value(depth + 1));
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
  std::size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
  for (const JsonMember& m : members) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

JsonValue ParseJson(std::string_view text) { return Parser(text).document(); }

std::string StringOf(std::string_view text, const JsonValue& value) {
  const std::string_view inner = text.substr(value.begin + 1, value.end - value.begin - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      out += inner[i];
      continue;
    }
    const char e = inner[++i];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto hex4 = [&](std::size_t at) {
          std::uint32_t code = 0;
          for (std::size_t k = 0; k < 4; ++k)
            code = code * 16 + static_cast<std::uint32_t>(HexDigit(inner[at + k]));
          return code;
        };
        std::uint32_t code = hex4(i + 1);
        i += 4;
        // A surrogate pair is one character; a lone half stays as its code.
        if (code >= 0xD800 && code < 0xDC00 && i + 6 < inner.size() && inner[i + 1] == '\\' &&
            inner[i + 2] == 'u') {
          const std::uint32_t low = hex4(i + 3);
          if (low >= 0xDC00 && low < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, code);
        break;
      }
      default:
        out += e;
    }
  }
  return out;
}

}  // namespace kalvent::remover
