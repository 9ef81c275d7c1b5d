// Which kind of bookmark file some bytes are, told by their content, and
// the kinds that are cleaned whole in memory: Chromium's and Firefox's JSON.
#pragma once

#include <string>
#include <string_view>

#include "remover/strip_tags.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

enum class FileKind { kHtml, kJson, kMozLz4 };

// Bytes enough to tell the kind by its start.
inline constexpr std::size_t kKindHead = 64;

// From the file's first bytes; a UTF-16 file (a byte-order mark) throws
// BadBookmarkFile, since the passes would find nothing in it.
FileKind KindOfHead(std::string_view head);

// A JSON or mozLz4 file's bytes, cleaned as the options say and written to
// `output` only once all of it is known to be right.
TagCounts CleanWholeFile(std::string_view bytes, FileKind kind, platform::ByteSink& output,
                         const KeptAttributes& kept);
// The same, the cleaned text made in the bytes' own memory.
TagCounts CleanWholeFile(std::string&& bytes, FileKind kind, platform::ByteSink& output,
                         const KeptAttributes& kept);

}  // namespace kalvent::remover
