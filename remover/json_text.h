// JSON text read into a tree that remembers where every value and member
// stands, so that edits can be made in the text itself and every byte not
// edited stays as the writer wrote it.
#pragma once

#include <cstdint>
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

}  // namespace kalvent::remover
