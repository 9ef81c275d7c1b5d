/*
 * Turns JSON text into a tree of values that remember their byte positions, and unescapes strings
 * on demand. ParseJson runs ScanJson over the text with a TreeBuilder as handler, whose stack of
 * open containers takes each event, and then takes out the finished root. String values stay in
 * the tree as positions only, so StringOf must be given the same text the tree was parsed from;
 * member names are unescaped as they are met. StringOf does no checking of its own: it relies on
 * the scan having accepted the quotes and escapes.
 */
#include "remover/json_text.h"

#include <cstring>

namespace kalvent::remover {

namespace {

// The lead byte carries the top bits and each byte after it six more: 0xE9 gives 0xC0 | 3 and 0x80
// | 0x29, the bytes C3 A9.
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

// Builds the tree from the scan's events.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) : text_(text) {}

  void object_begin(std::size_t at) { open(JsonValue::Kind::kObject, at); }
  void array_begin(std::size_t at) { open(JsonValue::Kind::kArray, at); }
  void member(std::size_t name_begin, std::size_t name_end) {
    JsonValue name;
    name.kind = JsonValue::Kind::kString;
    name.begin = name_begin;
    name.end = name_end;
    // The member's value is still the default null here; the scan reports the value next, and
    // place() fills it in through members.back().
    JsonMember& member = open_.back().members.emplace_back();
    member.name_begin = name_begin;
    member.name = StringOf(text_, name);
  }
  void member_end(std::size_t) {}
  void item() {}
  void object_end(std::size_t at) { close(at); }
  void array_end(std::size_t at) { close(at); }
  void scalar(JsonValue::Kind kind, std::size_t begin, std::size_t end) {
    JsonValue value;
    value.kind = kind;
    value.begin = begin;
    value.end = end;
    place(std::move(value));
  }

  JsonValue take() { return std::move(top_); }

 private:
  void open(JsonValue::Kind kind, std::size_t at) {
    JsonValue& value = open_.emplace_back();
    value.kind = kind;
    value.begin = at;
  }
  void close(std::size_t at) {
    // Moved out and popped before place(), which must find the parent on top of the stack, or an
    // empty stack when this was the root.
    JsonValue value = std::move(open_.back());
    open_.pop_back();
    value.end = at;
    place(std::move(value));
  }
  void place(JsonValue value) {
    if (open_.empty()) {
      top_ = std::move(value);
    } else if (open_.back().kind == JsonValue::Kind::kObject) {
      open_.back().members.back().value = std::move(value);
    } else {
      open_.back().items.push_back(std::move(value));
    }
  }

  std::string_view text_;
  std::vector<JsonValue> open_;
  JsonValue top_;
};

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
  // A linear search in the text's order, so of several members with the same name the first is
  // found.
  for (const JsonMember& m : members) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

JsonValue ParseJson(std::string_view text) {
  TreeBuilder builder(text);
  ScanJson(text, builder);
  return builder.take();
}

std::string StringOf(std::string_view text, const JsonValue& value) {
  // begin is at the opening quote and end is after the closing one: a value at 10 to 15 has its 3
  // inner bytes from 11.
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
            code = code * 16 + static_cast<std::uint32_t>(json_detail::HexDigit(inner[at + k]));
          return code;
        };
        std::uint32_t code = hex4(i + 1);
        // Leaves i on the last hex digit; the loop's own step then moves past it.
        i += 4;
        // A surrogate pair is one character; a lone half stays as its code.
        if (code >= 0xD800 && code < 0xDC00 && i + 6 < inner.size() && inner[i + 1] == '\\' &&
            inner[i + 2] == 'u') {
          const std::uint32_t low = hex4(i + 3);
          if (low >= 0xDC00 && low < 0xE000) {
            // Each half gives ten bits: D83D and DE00 make 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written as four bytes.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        AppendUtf8(out, code);
        break;
      }
      default:
        // A quote, backslash or slash stands for itself; the scan lets no other escape come this
        // far.
        out += e;
    }
  }
  return out;
}

}  // namespace kalvent::remover
