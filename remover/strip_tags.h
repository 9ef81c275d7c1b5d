// The cleaning passes: a copy of a bookmark file in which every link tag
// ends right after the closing quote of its address and every heading tag
// right after "<H3", so the browser's date attributes are gone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remover/attribute_filter.h"
#include "remover/browser_json.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

enum class PassKind { kLink, kHeading };

// The dialogue's work file in the current folder, between the two passes.
inline constexpr std::string_view kTemporaryFile = "kalvent.$$$";

// Tags the passes rewrote: every well-formed one, now without attributes;
// for a browser's JSON file, the date members removed. `read` and `written`
// are the links and folders in and out, which must agree.
struct TagCounts {
  std::int64_t link_tags = 0;
  std::int64_t heading_tags = 0;
  std::string kind;  // empty for an HTML export cleaned as HTML
  std::int64_t members_removed = 0;
  bool to_html = false;  // a JSON file written as an HTML export
  BookmarkCounts read;
  BookmarkCounts written;
  std::vector<std::string> notes;  // said to the user beside the counts
  bool unchanged = false;          // --in-place left the file as it was
};

// The link pass from the input into the work file kalvent.$$$, the heading
// pass from there into the output, then the work file deleted (on every way
// out). Progress goes to screen rows 8 to 10 from column 3, in the current
// colour. The output is replaced whole only when all of it is written.
TagCounts StripTagAttributes(std::string_view input_name, std::string_view output_name);

// What batch mode keeps of each pass's attributes; nothing given, every
// attribute goes by the old rule. `names`: the --keep names as given, which
// a JSON file's members match exactly. `to_html`: a JSON file is written as
// an HTML export.
struct KeptAttributes {
  std::optional<AttributeFilter> link;
  std::optional<AttributeFilter> heading;
  std::vector<std::string> names;
  bool to_html = false;
};

// --keep: the named attributes of links and headings.
KeptAttributes KeepingNamed(const std::vector<std::string>& names);
// --dates-only: every attribute but the dates, of links and headings.
KeptAttributes DroppingOnlyDates();

// The same for scripts, with no file of a fixed name, so that any number of
// runs can share a folder. Both passes run at once, the heading pass reading
// the link pass's output as it comes; an input that can be read only once
// (a pipe, a FIFO) is read as a stream.
TagCounts StripTagAttributesForBatch(std::string_view input_name, std::string_view output_name,
                                     const KeptAttributes& kept = {});

// --in-place for a file too large to clean in memory: cleaned as batch
// mode cleans it, its new bytes compared with it as they are written. When
// they are the same the file is left as it is (the counts say unchanged);
// otherwise `before_replacing` runs, then the file is replaced.
TagCounts StripTagAttributesInPlace(std::string_view name, const KeptAttributes& kept,
                                    const std::function<void()>& before_replacing);

// Both passes over bytes held in memory, one after the other on this
// thread, into the output; failures name `name`. For a file that fits one
// window this spares the second thread and the channel between them.
TagCounts StripTagAttributesInMemory(std::string_view bytes, std::string_view name,
                                     platform::ByteSink& output, const KeptAttributes& kept = {});

// One pass over open files; returns the number of tags it cleaned.
std::int64_t RunTagPass(platform::ByteFile& input, platform::ByteSink& output, PassKind kind);

}  // namespace kalvent::remover
