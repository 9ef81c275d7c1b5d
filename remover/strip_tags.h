// The cleaning passes: a copy of a bookmark file in which every link tag
// ends right after the closing quote of its address and every heading tag
// right after "<H3", so the browser's date attributes are gone.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvent::remover {

enum class PassKind { kLink, kHeading };

inline constexpr std::string_view kTemporaryFile = "kalvent.$$$";

// Tags the passes rewrote: every well-formed one, now without attributes.
struct TagCounts {
  std::int64_t link_tags = 0;
  std::int64_t heading_tags = 0;
};

// The link pass from the input into the temporary file, the heading pass
// from there into the output, then the temporary file deleted. Progress goes
// to screen rows 8 to 10 from column 3, in the current colour.
TagCounts StripTagAttributes(std::string_view input_name, std::string_view output_name);

// One pass; returns the number of tags it cleaned. The output is replaced
// whole only when the pass has written all of it.
std::int64_t RunTagPass(std::string_view input_name, std::string_view output_name, PassKind kind);

}  // namespace kalvent::remover
