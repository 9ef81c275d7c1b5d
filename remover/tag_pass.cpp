// One cleaning pass over a file, read through a fixed window.
//
// Offsets count from a tag's "<" (offset 0). Searches compare with the
// letters a-z in capitals; what is written are the file's own bytes.
// A link tag is cleaned when offsets 7 and 8 hold '="', the address closes
// with a '"' q on the same line (whatever it holds, '<' and '>' too), a '>'
// g follows q and no '<' lies between q and g: the bytes after q up to g
// are dropped. A heading tag is cleaned when its first '>' after offset 2
// comes before any '<': the bytes from offset 3 up to that '>' are dropped;
// a "<H3" inside a link's quoted address is none. Any other occurrence is
// copied as it stands, and the search goes on from its next byte. With a
// filter of kept attributes, the tag ends at its first '>' outside quotes
// (see attribute_scan.h); the bytes between are dropped but for the kept
// attributes, each with the blanks before it.
#include "remover/tag_pass.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "remover/attribute_scan.h"
#include "remover/input_window.h"
#include "remover/progress_lines.h"
#include "remover/strip_tags.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

namespace {

constexpr std::string_view kLinkPattern = "<A HREF";
constexpr std::string_view kHeadingPattern = "<H3";
constexpr std::string_view kLinkAddressStart = "<A HREF=\"";
constexpr std::string_view kLinkLabel = "Href Tag On Position :";
constexpr std::string_view kHeadingLabel = "H3 Tag On Position :";
constexpr std::int64_t kMostUnwritten = 64 * 1024;
// Kept stretches of one tag remembered until its end is found; a tag with
// more is read a second time to write them.
constexpr std::size_t kMostKeptStretches = 1024;

struct Found {
  std::int64_t offset = -1;  // -1: the file ended first
  char byte = 0;
};

class Pass {
 public:
  Pass(InputWindow& input, platform::ByteSink& output, PassKind kind, Progress progress,
       const std::optional<AttributeFilter>& kept)
      : input_(input),
        output_(output),
        kind_(kind),
        shown_(progress == Progress::kShown),
        pattern_(kind == PassKind::kLink ? kLinkPattern : kHeadingPattern),
        kept_(kept) {}

  std::int64_t run() {
    std::int64_t cleaned = 0;
    for (std::int64_t tag = find_tag(0); tag >= 0;) {
      const std::optional<std::int64_t> after = handle(tag);
      if (after) ++cleaned;
      if (!after && resume_ == kInputEnded) break;
      // A tag without an end is searched past up to the '<' that ended its
      // scan, so no byte is scanned again and again.
      tag = find_tag(after ? *after : std::max(tag + 1, resume_));
      resume_ = 0;
    }
    copy_to_end();
    return cleaned;
  }

 private:
  // Cleans the tag at `tag` if it is well formed, and then gives the offset
  // after its '>', where the search goes on.
  std::optional<std::int64_t> handle(std::int64_t tag) {
    const std::int64_t position = tag + 1;
    if (kind_ == PassKind::kHeading) {
      if (shown_) ShowPosition(kHeadingProgressRow, kHeadingLabel, position);
      if (kept_) return keep_attributes(tag, tag + 3);
      const Found close = find_either(tag + 3, '>', '<');
      if (close.byte != '>') return std::nullopt;
      return drop(tag + 3, close.offset);
    }
    if (shown_) ShowPosition(kLinkProgressRow, kLinkLabel, position);
    const std::int64_t kept_end = link_kept_end(tag);
    if (kept_end < 0) {
      if (shown_) ShowKeptText(view(tag, kTagDisplayWidth));
      return std::nullopt;
    }
    if (shown_) {
      ShowKeptText(view(tag, static_cast<std::size_t>(std::min<std::int64_t>(
                                 kept_end - tag, static_cast<std::int64_t>(kTagDisplayWidth)))));
    }
    if (kept_) return keep_attributes(tag, kept_end);
    const Found close = find_either(kept_end, '>', '<');
    if (close.byte != '>') return std::nullopt;
    return drop(kept_end, close.offset);
  }

  // The offset just after the closing quote of a link tag's address, or -1.
  // The address runs to its quote on the same line, '<' and '>' in it too.
  std::int64_t link_kept_end(std::int64_t tag) {
    const auto head = input_.at(tag, 9);
    if (head.size() < 9 || head[7] != '=' || head[8] != '"') return -1;
    const Found quote = find_quote_on_line(tag + 9);
    if (quote.byte != '"') return -1;
    return quote.offset + 1;
  }

  // The first '"' or line end at or after `from`.
  Found find_quote_on_line(std::int64_t from) {
    for (std::int64_t offset = from;;) {
      const auto bytes = input_.at(offset);
      if (bytes.empty()) return {};
      const char* const end = bytes.data() + bytes.size();
      for (const char* at = bytes.data(); at != end; ++at) {
        if (*at == '"' || *at == '\n' || *at == '\r') return {offset + (at - bytes.data()), *at};
      }
      offset += static_cast<std::int64_t>(bytes.size());
    }
  }

  // The attributes from `from` to the tag's '>' go but for those kept.
  std::optional<std::int64_t> keep_attributes(std::int64_t tag, std::int64_t from) {
    // The bytes up to `from` are written whatever the scan finds. Written
    // first, and the window asked to hold a common tag whole from there, the
    // kept stretches need not be read from the file a second time. A tag
    // without an end is searched again from its next byte: only the bytes
    // before that are released, and the lookahead stays within the window's
    // room so a stream's window does not grow for it.
    write_to(from);
    input_.release(tag + 1);
    const std::size_t lookahead = input_.capacity() / 8;
    if (from - tag <= static_cast<std::int64_t>(lookahead)) input_.at(from, lookahead);
    std::int64_t stopped = 0;
    const std::optional<std::int64_t> close =
        ScanAttributes(input_, from, *kept_, stretches_, &stopped);
    if (!close) {
      // A value still open at the input's end runs to the end for a browser
      // too: no later tag is one.
      resume_ = stopped;
      return std::nullopt;
    }
    if (stretches_.too_many()) {
      ScanAttributes(input_, from, *kept_,
                     [&](AttributePiece piece) { write_range(piece.begin, piece.end); });
    } else {
      for (const AttributePiece& piece : stretches_.stretches())
        write_range(piece.begin, piece.end);
    }
    copied_ = *close;
    return *close + 1;
  }

  // Bytes at and after copied_, which the window still holds.
  void write_range(std::int64_t begin, std::int64_t end) {
    while (begin < end) {
      const auto bytes = input_.at(begin);
      if (bytes.empty()) return;
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), end - begin));
      output_.write(bytes.first(count));
      begin += static_cast<std::int64_t>(count);
    }
  }

  // Writes everything up to `from`, skips to `to` (the tag's '>').
  std::int64_t drop(std::int64_t from, std::int64_t to) {
    copy_to(from);
    copied_ = to;
    return to + 1;
  }

  // Up to `count` bytes from `offset`, valid until the window moves.
  std::string_view view(std::int64_t offset, std::size_t count) {
    const auto bytes = input_.at(offset, count);
    return {bytes.data(), std::min(count, bytes.size())};
  }

  // The next occurrence of the pattern at or after `from`, or -1. Bytes
  // before the search position are final, so they are written on the way.
  std::int64_t find_tag(std::int64_t from) {
    for (std::int64_t offset = from;;) {
      const auto bytes = input_.at(offset);
      if (bytes.empty()) return -1;
      const void* hit = std::memchr(bytes.data(), '<', bytes.size());
      if (hit == nullptr) {
        offset += static_cast<std::int64_t>(bytes.size());
        copy_to(offset);
        continue;
      }
      const std::int64_t candidate = offset + (static_cast<const char*>(hit) - bytes.data());
      if (matches_pattern(candidate)) return candidate;
      // A link's address is no place for a heading: the search goes on after
      // its closing quote.
      if (kind_ == PassKind::kHeading && matches(candidate, kLinkAddressStart)) {
        const Found quote = find_quote_on_line(candidate + 9);
        if (quote.byte == '"') {
          offset = quote.offset + 1;
          if (offset - copied_ > kMostUnwritten) copy_to(offset);
          continue;
        }
      }
      // A stream keeps everything not yet written: many "<" that start no
      // tag must not make that grow.
      if (candidate - copied_ > kMostUnwritten) copy_to(candidate);
      offset = candidate + 1;
    }
  }

  bool matches_pattern(std::int64_t offset) { return matches(offset, pattern_); }

  bool matches(std::int64_t offset, std::string_view pattern) {
    const auto bytes = input_.at(offset, pattern.size());
    if (bytes.size() < pattern.size()) return false;
    for (std::size_t i = 1; i < pattern.size(); ++i) {
      if (platform::upper_ascii(bytes[i]) != pattern[i]) return false;
    }
    return true;
  }

  // The first byte at or after `from` that is `near` or `stop`. Searched in
  // small steps so a rare byte never costs a scan of the whole window.
  Found find_either(std::int64_t from, char near, char stop) {
    constexpr std::size_t kStep = 1024;
    for (std::int64_t offset = from;;) {
      const auto bytes = input_.at(offset);
      if (bytes.empty()) return {};
      const std::size_t length = std::min(bytes.size(), kStep);
      const auto* a = static_cast<const char*>(std::memchr(bytes.data(), near, length));
      const std::size_t limit = a != nullptr ? static_cast<std::size_t>(a - bytes.data()) : length;
      const auto* b = static_cast<const char*>(std::memchr(bytes.data(), stop, limit));
      const char* hit = b != nullptr ? b : a;
      if (hit != nullptr) return {offset + (hit - bytes.data()), *hit};
      offset += static_cast<std::int64_t>(length);
    }
  }

  void copy_to(std::int64_t end) {
    write_to(end);
    input_.release(copied_);
  }

  void write_to(std::int64_t end) {
    while (copied_ < end) {
      const auto bytes = input_.at(copied_);
      if (bytes.empty()) return;
      const auto count = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), end - copied_));
      output_.write(bytes.first(count));
      copied_ += static_cast<std::int64_t>(count);
    }
  }

  void copy_to_end() { copy_to(std::numeric_limits<std::int64_t>::max()); }

  InputWindow& input_;
  platform::ByteSink& output_;
  PassKind kind_;
  bool shown_;
  std::string_view pattern_;
  const std::optional<AttributeFilter>& kept_;
  KeptStretches stretches_{kMostKeptStretches};
  std::int64_t copied_ = 0;  // everything before this offset is written
  // Where the search goes on after a tag whose attributes have no end.
  std::int64_t resume_ = 0;
};

}  // namespace

std::int64_t CleanTags(InputWindow& input, platform::ByteSink& output, PassKind kind,
                       Progress progress, const std::optional<AttributeFilter>& kept) {
  return Pass(input, output, kind, progress, kept).run();
}

std::int64_t RunTagPass(platform::ByteFile& input, platform::ByteSink& output, PassKind kind) {
  InputWindow window(input);
  return CleanTags(window, output, kind, Progress::kShown);
}

}  // namespace kalvent::remover
