// The attributes of one tag, read through a pass's window: where the tag
// ends and which of its attributes a filter keeps.
//
// From the given offset: blanks, then an attribute (a name of any bytes but
// blanks, '=', '<' and '>'; optionally '=' and a value, quoted with '"' or
// '\'' or else a run of bytes up to a blank, '<' or '>'), and so on up to
// the tag's '>'. A quoted value may hold '<' and '>'. A '<' outside quotes,
// or an input that ends first (inside a value too), means the tag has no end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "remover/attribute_filter.h"
#include "remover/input_window.h"

namespace kalvent::remover {

// One attribute with the blanks written before it: [begin, end).
struct AttributePiece {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// Calls `kept` with every piece the filter keeps, in order, and returns the
// offset of the tag's '>', or nothing when the tag has no end. `kept` may
// read the window.
std::optional<std::int64_t> ScanAttributes(InputWindow& input, std::int64_t from,
                                           const AttributeFilter& filter,
                                           const std::function<void(AttributePiece)>& kept);

// The offset of the first `quote` at or after `from`, or nothing at the end.
std::optional<std::int64_t> FindByte(InputWindow& input, std::int64_t from, char quote);

}  // namespace kalvent::remover
