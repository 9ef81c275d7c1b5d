#include "remover/tag_count.h"

#include <cstring>

#include <kalvent/platform/codepage/ascii_case.h>

namespace kalvent::remover {

namespace {

constexpr std::size_t kLongest = 7;  // "<A HREF"

bool Matches(std::string_view text, std::size_t at, std::string_view pattern) {
  if (text.size() - at < pattern.size()) return false;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (platform::upper_ascii(text[at + i]) != pattern[i]) return false;
  }
  return true;
}

enum class Tag { kLink, kFolder, kNone, kUndecided };

// What the '<' at `at` starts, as far as the text tells.
Tag TagAt(std::string_view text, std::size_t at) {
  const std::size_t left = text.size() - at;
  if (left >= kLongest) {
    if (Matches(text, at, "<A HREF")) return Tag::kLink;
    return Matches(text, at, "<H3") ? Tag::kFolder : Tag::kNone;
  }
  if (left >= 3 && platform::upper_ascii(text[at + 1]) != 'A') {
    return Matches(text, at, "<H3") ? Tag::kFolder : Tag::kNone;
  }
  return Tag::kUndecided;
}

// Counts the tags starting in [from, stop); gives the first '<' there that
// the text cannot decide, or npos.
std::size_t CountIn(std::string_view text, std::size_t from, std::size_t stop,
                    BookmarkCounts& counts) {
  for (std::size_t at = from; at < stop; ++at) {
    const void* hit = std::memchr(text.data() + at, '<', stop - at);
    if (hit == nullptr) return std::string_view::npos;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    switch (TagAt(text, at)) {
      case Tag::kLink:
        ++counts.links;
        break;
      case Tag::kFolder:
        ++counts.folders;
        break;
      case Tag::kNone:
        break;
      case Tag::kUndecided:
        return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void TagCounter::add(std::string_view bytes) {
  std::size_t from = 0;
  if (!held_.empty()) {
    // The held bytes with the start of this piece: enough to decide them.
    const std::size_t held = held_.size();
    held_.append(bytes.substr(0, std::min(bytes.size(), kLongest)));
    const std::size_t undecided = CountIn(held_, 0, held, counts_);
    if (undecided != std::string_view::npos) {
      // The piece was too short: all of it is held.
      held_.erase(0, undecided);
      return;
    }
    held_.clear();
  }
  const std::size_t undecided = CountIn(bytes, from, bytes.size(), counts_);
  if (undecided != std::string_view::npos) held_.assign(bytes.substr(undecided));
}

BookmarkCounts CountHtmlTags(std::string_view bytes) {
  TagCounter counter;
  counter.add(bytes);
  return counter.counts();
}

}  // namespace kalvent::remover
