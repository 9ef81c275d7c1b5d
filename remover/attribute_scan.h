// The attributes of one tag, read through a pass's window: where the tag
// ends and which of its attributes a filter keeps.
//
// From the given offset: blanks, then an attribute (a name of any bytes but
// blanks, '=', '<' and '>'; optionally '=' and a value, quoted with '"' or
// '\'' or else a run of bytes up to a blank, '<' or '>'), and so on up to
// the tag's '>'; a '=' where a name starts is the name's first byte, as a
// browser reads it. A quoted value may hold '<' and '>'. A '<' outside
// quotes, or an input that ends first (inside a value too), means the tag
// has no end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "remover/attribute_filter.h"
#include "remover/input_window.h"

namespace kalvent::remover {

// One attribute with the blanks written before it: [begin, end).
struct AttributePiece {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The kept pieces of one tag, those that touch joined into one stretch, up
// to a number of stretches; past it they are only counted as too many.
class KeptStretches {
 public:
  explicit KeptStretches(std::size_t most) : most_(most) {}
  void clear() {
    stretches_.clear();
    too_many_ = false;
  }
  void add(AttributePiece piece) {
    if (!stretches_.empty() && stretches_.back().end == piece.begin) {
      stretches_.back().end = piece.end;
    } else if (stretches_.size() < most_) {
      stretches_.push_back(piece);
    } else {
      too_many_ = true;
    }
  }
  const std::vector<AttributePiece>& stretches() const { return stretches_; }
  bool too_many() const { return too_many_; }

 private:
  std::size_t most_;
  std::vector<AttributePiece> stretches_;
  bool too_many_ = false;
};

// Where a scan without an end stopped, when the input ended first.
inline constexpr std::int64_t kInputEnded = -1;

// Calls `kept` with every piece the filter keeps, in order, and returns the
// offset of the tag's '>', or nothing when the tag has no end; then
// `stopped`, when given, gets the offset of the '<' that stopped it, or
// kInputEnded. `kept` may read the window.
std::optional<std::int64_t> ScanAttributes(InputWindow& input, std::int64_t from,
                                           const AttributeFilter& filter,
                                           const std::function<void(AttributePiece)>& kept,
                                           std::int64_t* stopped = nullptr);
// The same gathering the pieces, cleared first: no call for each.
std::optional<std::int64_t> ScanAttributes(InputWindow& input, std::int64_t from,
                                           const AttributeFilter& filter, KeptStretches& kept,
                                           std::int64_t* stopped = nullptr);

// The offset of the first `quote` at or after `from`, or nothing at the end.
std::optional<std::int64_t> FindByte(InputWindow& input, std::int64_t from, char quote);

}  // namespace kalvent::remover
