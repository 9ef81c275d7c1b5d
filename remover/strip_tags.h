// The cleaning passes: a copy of a bookmark file in which every link tag
// ends right after the closing quote of its address and every heading tag
// right after "<H3", so the browser's date attributes are gone.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/files.h"

namespace kalvent::remover {

enum class PassKind { kLink, kHeading };

// The dialogue's work file in the current folder, between the two passes.
inline constexpr std::string_view kTemporaryFile = "kalvent.$$$";

// Tags the passes rewrote: every well-formed one, now without attributes.
struct TagCounts {
  std::int64_t link_tags = 0;
  std::int64_t heading_tags = 0;
};

// The link pass from the input into the work file kalvent.$$$, the heading
// pass from there into the output, then the work file deleted (on every way
// out). Progress goes to screen rows 8 to 10 from column 3, in the current
// colour. The output is replaced whole only when all of it is written.
TagCounts StripTagAttributes(std::string_view input_name, std::string_view output_name);

// The same for scripts, with no file of a fixed name, so that any number of
// runs can share a folder: the link pass's result waits in an unnamed file,
// and an input that can be read only once (a pipe, a FIFO) is first read to
// its end into another.
TagCounts StripTagAttributesForBatch(std::string_view input_name, std::string_view output_name);

// One pass over open files; returns the number of tags it cleaned.
std::int64_t RunTagPass(platform::ByteFile& input, platform::ByteSink& output, PassKind kind);

}  // namespace kalvent::remover
