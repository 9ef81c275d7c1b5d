/*
 * Tells a bookmark file's kind from its first bytes and cleans the JSON kinds whole in memory. The
 * text, unpacked first when it is mozLz4, is cleaned as JSON or turned into HTML. Its links and
 * folders are counted as read and again in the result, and the output gets its bytes only after
 * both counts agree, so a fault found before that leaves it untouched.
 */
#include "remover/whole_kinds.h"

#include "remover/browser_json.h"
#include "remover/html_export.h"
#include "remover/json_text.h"
#include "remover/mozlz4.h"
#include "remover/tag_count.h"

namespace kalvent::remover {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

BookmarkCounts CountOutput(std::string_view text, JsonKind kind, bool html) {
  if (html) return CountHtmlTags(text);
  return CountJsonText(text, kind);
}

}  // namespace

FileKind KindOfHead(std::string_view head) {
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
    throw BadBookmarkFile("a UTF-16 file, which kalvent does not read", 0);
  }
  if (LooksLikeMozLz4(head)) return FileKind::kMozLz4;
  // The mark would hide a '{' behind it. A head that is empty or all blanks falls through to HTML.
  if (head.starts_with(kUtf8Mark)) head.remove_prefix(kUtf8Mark.size());
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && head[first] == '{') return FileKind::kJson;
  return FileKind::kHtml;
}

namespace {

// `owner`, when given, holds `text` and may be cleaned in place.
TagCounts CleanText(std::string_view text, std::string* owner, FileKind kind,
                    platform::ByteSink& output, const KeptAttributes& kept) {
  // A mark before the JSON stays where it is; offsets count from it.
  const std::size_t mark = text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
  const std::string_view json = text.substr(mark);
  TagCounts counts;
  std::string result;
  JsonKind json_kind = JsonKind::kChromium;
  if (kept.to_html) {
    const JsonValue top = [&] {
      try {
        return ParseJson(json);
      } catch (const BadBookmarkFile& bad) {
        // ParseJson was given the text without its mark, so its offsets are moved back: with the
        // three-byte mark, byte 10 becomes 13.
        throw BadBookmarkFile(bad.what(), bad.byte() + static_cast<std::int64_t>(mark));
      }
    }();
    json_kind = KindOfJson(json, top);
    counts.to_html = true;
    counts.read = CountBookmarks(json, top, json_kind);
    result = ToNetscapeHtml(json, top, json_kind, kept.names);
  } else {
    // One pass through the text, as big files need.
    CleanedJson cleaned =
        CleanJsonText(json, kept.names, json_kind, static_cast<std::int64_t>(mark), owner, mark);
    counts.read = cleaned.counts;
    counts.notes = std::move(cleaned.notes);
    counts.members_removed = cleaned.members_removed;
    result = std::move(cleaned.text);
    // Made in the owner's memory, the text keeps its mark.
    if (owner == nullptr) result.insert(0, text.substr(0, mark));
  }
  counts.kind = json_kind == JsonKind::kChromium ? "Chromium Bookmarks" : "Firefox backup";
  if (kind == FileKind::kMozLz4) counts.kind += " (jsonlz4)";
  // JSON is counted without the mark that stands before it again; the HTML was given none and is
  // counted from its first byte.
  const std::string_view written = std::string_view(result).substr(kept.to_html ? 0 : mark);
  counts.written = CountOutput(written, json_kind, kept.to_html);
  if (counts.written != counts.read) {
    throw BadBookmarkFile("what would be written does not hold the links and folders read", -1);
  }
  // A packed file is packed again unless it became HTML, which goes out plain.
  if (kind == FileKind::kMozLz4 && !kept.to_html) {
    output.write(PackMozLz4(result));
  } else {
    output.write(result);
  }
  return counts;
}

}  // namespace

TagCounts CleanWholeFile(std::string_view bytes, FileKind kind, platform::ByteSink& output,
                         const KeptAttributes& kept) {
  if (kind == FileKind::kMozLz4) {
    std::string unpacked = UnpackMozLz4(bytes);
    return CleanText(unpacked, &unpacked, kind, output, kept);
  }
  return CleanText(bytes, nullptr, kind, output, kept);
}

TagCounts CleanWholeFile(std::string&& bytes, FileKind kind, platform::ByteSink& output,
                         const KeptAttributes& kept) {
  // The packed bytes are no text to clean in place; the cast picks the overload above, which
  // unpacks into a string of its own.
  if (kind == FileKind::kMozLz4) return CleanWholeFile(std::string_view(bytes), kind, output, kept);
  return CleanText(bytes, &bytes, kind, output, kept);
}

}  // namespace kalvent::remover
