// The browsers' own bookmark files, JSON: Chromium's "Bookmarks" and
// Firefox's backups. Their date members are taken out of the text itself,
// every other byte left where the browser wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remover/json_text.h"

namespace kalvent::remover {

enum class JsonKind { kChromium, kFirefox };

// Links and folders of a tree: a root that holds items counts as a folder,
// an empty one does not, and the file's top object is none.
struct BookmarkCounts {
  std::int64_t links = 0;
  std::int64_t folders = 0;
  bool operator==(const BookmarkCounts&) const = default;
};

// Which kind a parsed file is; throws BadBookmarkFile for JSON that is
// neither.
JsonKind KindOfJson(std::string_view text, const JsonValue& top);

BookmarkCounts CountBookmarks(std::string_view text, const JsonValue& top, JsonKind kind);

// Chromium's checksum of a tree: MD5 over, in tree order, each node's id,
// its name in UTF-16LE, "url" and its url or "folder" and its children.
// `sha256`: the same bytes through SHA-256. Lowercase hex.
std::string ChromiumChecksum(std::string_view text, const JsonValue& top, bool sha256 = false);

struct CleanedJson {
  std::string text;
  BookmarkCounts counts;  // of what was read
  std::int64_t members_removed = 0;
  std::vector<std::string> notes;  // things the user should hear of
};

// The text without the date members the kind carries, but for those named
// in `kept` (matched exactly). Checks the checksums of a Chromium file.
CleanedJson CleanBookmarkJson(std::string_view text, const JsonValue& top, JsonKind kind,
                              const std::vector<std::string>& kept);

// The same in one pass through the text, keeping only the open objects: the
// kind told as KindOfJson tells it, a syntax error's byte moved by `offset`.
// `owner`, when given, holds the text from its byte `at` on, and the cleaned
// text is made in its memory (its first `at` bytes kept) and moved out.
CleanedJson CleanJsonText(std::string_view text, const std::vector<std::string>& kept,
                          JsonKind& kind, std::int64_t offset, std::string* owner = nullptr,
                          std::size_t at = 0);

// The links and folders of a text of the kind, in one pass.
BookmarkCounts CountJsonText(std::string_view text, JsonKind kind);

// The date members of each kind that go by default.
bool IsDateMember(JsonKind kind, std::string_view name, bool in_meta_info);

}  // namespace kalvent::remover
