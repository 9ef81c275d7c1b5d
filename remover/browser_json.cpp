/*
 * Takes date members out of Chromium and Firefox bookmark JSON by noting byte ranges of the source
 * text and leaving them out, so the kept bytes, blanks included, stay as they were. One route
 * walks a parsed JsonValue tree: CleanBookmarkJson with Cleaner, CountBookmarks and
 * ChromiumChecksum. The other, CleanJsonText and CountJsonText, lets ScanJson drive a Streamer
 * that does the same work in one pass over a stack of frames. IsDateMember and the cut helpers
 * serve both, and their rules for counts and digests must stay in step. A Streamer's results are
 * read after its scan has ended.
 */
#include "remover/browser_json.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace kalvent::remover {

namespace {

// The order is part of the checksum: the roots are hashed as listed here, whatever their order in
// the file. The index is also the slot in Streamer's root_digests_.
constexpr std::array<std::string_view, 3> kChromiumRoots = {"bookmark_bar", "other", "synced"};

// The raw text between the quotes, with escapes left undecoded: a string at bytes 10 to 15 gives
// the three bytes from 11. A missing member or another kind gives an empty view, which callers
// treat as no type at all.
std::string_view StringIn(const JsonValue* value, std::string_view text) {
  if (value == nullptr || !value->is_string()) return {};
  return text.substr(value->begin + 1, value->end - value->begin - 2);
}

// A type that is not empty decides alone; the type code counts only without one. The code is
// compared as source text, so 2 matches but "2" in quotes or 2.0 does not.
bool IsFirefoxContainer(std::string_view text, const JsonValue& node) {
  const std::string_view type = StringIn(node.member("type"), text);
  if (type == "text/x-moz-place-container") return true;
  if (!type.empty()) return false;
  const JsonValue* code = node.member("typeCode");
  return code != nullptr && text.substr(code->begin, code->end - code->begin) == "2";
}

bool IsFirefoxLink(std::string_view text, const JsonValue& node) {
  const std::string_view type = StringIn(node.member("type"), text);
  if (type == "text/x-moz-place") return true;
  if (!type.empty()) return false;
  const JsonValue* code = node.member("typeCode");
  return code != nullptr && text.substr(code->begin, code->end - code->begin) == "1";
}

bool HoldsItems(const JsonValue& node) {
  const JsonValue* children = node.member("children");
  return children != nullptr && !children->items.empty();
}

// Adds a node and what lies under it. A root folder counts only when it holds items, a nested
// folder even when empty: a root holding one folder with two links gives 2 folders and 2 links. A
// node of another type ends the walk there, its children uncounted.
void CountChromium(std::string_view text, const JsonValue& node, bool is_root,
                   BookmarkCounts& counts) {
  if (node.kind != JsonValue::Kind::kObject) return;
  const std::string_view type = StringIn(node.member("type"), text);
  if (type == "url") {
    ++counts.links;
    return;
  }
  if (type != "folder") return;
  if (!is_root || HoldsItems(node)) ++counts.folders;
  if (const JsonValue* children = node.member("children")) {
    for (const JsonValue& child : children->items) CountChromium(text, child, false, counts);
  }
}

// The top object is not counted itself, only descended into. A container with a "root" member
// counts only when it holds items, and a node that is neither link nor container is skipped with
// its children.
void CountFirefox(std::string_view text, const JsonValue& node, bool is_top,
                  BookmarkCounts& counts) {
  if (node.kind != JsonValue::Kind::kObject) return;
  if (!is_top) {
    if (IsFirefoxLink(text, node)) {
      ++counts.links;
      return;
    }
    if (!IsFirefoxContainer(text, node)) return;
    if (node.member("root") == nullptr || HoldsItems(node)) ++counts.folders;
  }
  if (const JsonValue* children = node.member("children")) {
    for (const JsonValue& child : children->items) CountFirefox(text, child, false, counts);
  }
}

// UTF-8 as UTF-16LE; a byte that starts no character is U+FFFD.
void AppendUtf16(std::string& out, std::string_view utf8) {
  // Low byte first, which makes the output little-endian whatever the machine.
  auto unit = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = 0xFFFD;
    // Stays 1 unless a whole character is decoded, so after a bad lead byte the scan resumes at
    // the very next byte.
    std::size_t length = 1;
    if (b < 0x80) {
      code = b;
    } else {
      const std::size_t need = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      // A byte from 0xF5 up gets a need of 3 from the choice above and is refused here. The size
      // test keeps the loop below from reading past the end of the text.
      if (need != 0 && b < 0xF5 && i + need <= utf8.size()) {
        std::uint32_t c = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
        bool good = true;
        for (std::size_t k = 1; k < need; ++k) {
          const auto n = static_cast<unsigned char>(utf8[i + k]);
          if ((n & 0xC0) != 0x80) good = false;
          c = (c << 6) | (n & 0x3F);
        }
        // The least value each length may encode, so overlong forms are refused along with
        // surrogates. E0 80 80 decodes to 0, below 0x800, and ends as three U+FFFD, one for each
        // byte.
        const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (good && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
          code = c;
          length = need;
        }
      }
    }
    // Above the 16-bit range a character takes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // which gives D83D and DE00, written as the bytes 3D D8 00 DE.
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
    i += length;
  }
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// An MD5 or SHA-256 sum fed piece by piece; how the bytes are split between calls of add makes no
// difference to it.
class Digest {
 public:
  explicit Digest(bool sha256) : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(context_.get(), sha256 ? EVP_sha256() : EVP_md5(), nullptr);
  }
  void add(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
  }
  // Ends the sum, so it is called once and after the last add. The digits are lower case, 32 for
  // MD5 and 64 for SHA-256, and a stated checksum is compared with them exactly.
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    std::string out;
    constexpr std::string_view kHex = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i) {
      out += kHex[digest[i] >> 4];
      out += kHex[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context_;
};

// Feeds a node as its id, its name in UTF-16LE, then "url" and the address, or "folder" and the
// children in file order. A link with id 5, name A and url x gives 5, 41 00, url, x. Any type
// other than "url" is hashed as a folder. Streamer::object_end builds the same bytes.
void DigestNode(std::string_view text, const JsonValue& node, Digest& digest,
                std::string& scratch) {
  if (node.kind != JsonValue::Kind::kObject) return;
  const JsonValue* id = node.member("id");
  const JsonValue* name = node.member("name");
  const std::string_view type = StringIn(node.member("type"), text);
  if (id != nullptr && id->is_string()) digest.add(StringOf(text, *id));
  // One buffer serves the whole recursion, because the name is hashed before any child is visited.
  scratch.clear();
  if (name != nullptr && name->is_string()) AppendUtf16(scratch, StringOf(text, *name));
  digest.add(scratch);
  if (type == "url") {
    digest.add("url");
    const JsonValue* url = node.member("url");
    if (url != nullptr && url->is_string()) digest.add(StringOf(text, *url));
    return;
  }
  digest.add("folder");
  if (const JsonValue* children = node.member("children")) {
    for (const JsonValue& child : children->items) DigestNode(text, child, digest, scratch);
  }
}

// A half-open range of offsets into the text: the byte at `end` is kept.
struct Cut {
  std::size_t begin;
  std::size_t end;
};

// The cuts made in `owner`, whose bytes from `at` on are the text: each kept
// stretch moved down to where the last one ended.
void CompactCuts(std::string& owner, std::size_t at, std::string_view text,
                 const std::vector<Cut>& cuts) {
  char* const base = owner.data() + at;
  std::size_t from = 0;
  std::size_t to = 0;
  for (const Cut& cut : cuts) {
    // Cuts must be sorted and must not overlap, or this unsigned difference wraps. With cuts 2-4
    // and 6-8 in ten bytes, bytes 4-6 move to 2, bytes 8-10 to 4, and six bytes remain.
    const std::size_t length = cut.begin - from;
    // Nothing moves before the first cut that takes bytes. After it, source and target may
    // overlap, which memmove allows and memcpy does not.
    if (to != from) std::memmove(base + to, base + from, length);
    to += length;
    from = cut.end;
  }
  const std::size_t length = text.size() - from;
  if (to != from) std::memmove(base + to, base + from, length);
  owner.resize(at + to + length);
}

// The text with the cuts taken out.
std::string WithoutCuts(std::string_view text, const std::vector<Cut>& cuts) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Cut& cut : cuts) {
    out.append(text.substr(at, cut.begin - at));
    at = cut.end;
  }
  out.append(text.substr(at));
  return out;
}

// Walks the parsed tree and records cuts without touching the text; result or compact applies them
// afterwards. It holds views and references, so the text and the list of kept names must outlive
// it.
class Cleaner {
 public:
  Cleaner(std::string_view text, JsonKind kind, const std::vector<std::string>& kept)
      : text_(text), kind_(kind), kept_(kept) {}

  // The object's date members go; nested objects are looked at in turn.
  void object(const JsonValue& value, bool in_meta_info) {
    const std::vector<JsonMember>& members = value.members;
    std::vector<bool> goes(members.size());
    bool any_goes = false;
    bool any_stays = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
      // Settled for all members before any cut is made, because an object that loses everything is
      // cut in one piece.
      goes[i] = removed(members[i].name, in_meta_info);
      if (goes[i]) ++removed_count_;
      any_goes = any_goes || goes[i];
      any_stays = any_stays || !goes[i];
    }
    // An object that was empty from the start has nothing going, so it is not cut and keeps its
    // blanks.
    if (any_goes && !any_stays) {
      // "{}" rather than the blanks that stood between the members.
      cuts_.push_back({value.begin + 1, value.end - 1});
      return;
    }
    bool kept_before = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!goes[i]) {
        kept_before = true;
        inner(members[i].value, members[i].name == "meta_info");
        continue;
      }
      // After a kept member, the comma before this one goes with it; before
      // any, the comma after it does, so the first kept member takes the
      // place of the first member.
      if (kept_before) {
        // In {"a":1,"date_added":"2"} the cut runs from just after the 1 to just after "2",
        // leaving {"a":1}.
        cuts_.push_back({members[i - 1].value.end, members[i].value.end});
      } else {
        // Member i + 1 exists: something stays and nothing kept has come yet, so a kept member
        // lies further on. In {"date_added":"2","a":1} the cut is bytes 1 to 18, up to the name
        // "a".
        cuts_.push_back({members[i].name_begin, members[i + 1].name_begin});
      }
    }
  }

  void inner(const JsonValue& value, bool meta_info) {
    if (value.kind == JsonValue::Kind::kObject) {
      object(value, meta_info);
    } else if (value.kind == JsonValue::Kind::kArray) {
      // Objects inside an array do not count as meta_info, even when the array is the value of
      // that member.
      for (const JsonValue& item : value.items) inner(item, false);
    }
  }

  std::int64_t removed_count() const { return removed_count_; }

  void compact(std::string& owner, std::size_t at) const { CompactCuts(owner, at, text_, cuts_); }
  std::string result() const { return WithoutCuts(text_, cuts_); }

 private:
  bool removed(std::string_view name, bool in_meta_info) const {
    if (!IsDateMember(kind_, name, in_meta_info)) return false;
    return std::ranges::find(kept_, name) == kept_.end();
  }

  std::string_view text_;
  JsonKind kind_;
  const std::vector<std::string>& kept_;
  std::vector<Cut> cuts_;  // in the text's order, none overlapping
  std::int64_t removed_count_ = 0;
};

// The cleaner, the counts and the checksum's bytes in one pass through the
// text; only the open objects and arrays are kept.
class Streamer {
 public:
  // `known`: the kind, or none to tell it from the text; `clean`: whether
  // date members are cut (else only counted).
  Streamer(std::string_view text, std::optional<JsonKind> known, bool clean,
           const std::vector<std::string>& kept)
      : text_(text), known_(known), clean_(clean), kept_(kept) {}

  // Opens a frame and works out from its parent what the object is: the top, the "roots" object, a
  // root, a bookmark node or none of these. The role drives counting and digests, while `cleaned`
  // separately says whether date members are cut here.
  void object_begin(std::size_t at) {
    value_begins(at);
    Frame frame;
    frame.object = true;
    frame.begin = at;
    frame.cuts_at = cuts_.size();
    if (frames_.empty()) {
      frame.top = true;
      // Until a "roots" object shows a Chromium file, the top is taken for a
      // Firefox backup's.
      if (known_ != JsonKind::kChromium) {
        frame.role = Role::kFirefoxTop;
        frame.cleaned = clean_;
      }
    } else {
      Frame& parent = frames_.back();
      if (parent.object) {
        if (parent.top && parent.current == Current::kRoots && known_ != JsonKind::kFirefox) {
          // So far the top was cleaned by Firefox rules, so a "dateAdded" met before "roots" may
          // already be cut. Those cuts and their count are dropped, and the top itself is cleaned
          // no more, as CleanBookmarkJson leaves members outside "roots" alone.
          if (!chromium_) {
            chromium_ = true;
            cuts_.clear();
            removed_ = 0;
            parent.cleaned = false;
          }
          frame.roots = true;
          frame.cleaned = clean_;
        } else if (parent.roots) {
          frame.role = Role::kChromiumRoot;
          // Stays -1 for a root whose name is not in kChromiumRoots: it is counted but has no part
          // in the checksum.
          frame.root_slot = parent.root_slot_now;
        }
        // The inside of a member that goes is not cleaned, since its cuts would overlap the one
        // that takes the whole member.
        if (parent.cleaned && !parent.current_goes && !frame.roots) {
          frame.cleaned = true;
          frame.meta_info = parent.current == Current::kMetaInfo;
        }
      } else {
        if (parent.cleaned) frame.cleaned = true;
        if (parent.node_items) {
          // The new frame is not pushed yet, so the last frame is the children array and the one
          // before it is the node that owns it.
          const Role owner = frames_[frames_.size() - 2].role;
          frame.role = owner == Role::kFirefoxTop || owner == Role::kFirefox ? Role::kFirefox
                                                                             : Role::kChromium;
        }
      }
    }
    frames_.push_back(std::move(frame));
  }

  void array_begin(std::size_t at) {
    value_begins(at);
    Frame frame;
    frame.begin = at;
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      if (parent.object) {
        frame.cleaned = parent.cleaned && !parent.current_goes;
        // Only a node's first "children" member holds nodes; arrays elsewhere are cleaned but add
        // nothing to the counts.
        frame.node_items = parent.current == Current::kChildren && parent.role != Role::kNone;
      } else {
        frame.cleaned = parent.cleaned;
      }
    }
    frames_.push_back(std::move(frame));
  }

  // Expects the array to be the innermost open frame. Items of every kind are counted, as
  // HoldsItems does on the tree, so a root with any item at all counts as a folder.
  void item() {
    Frame& array = frames_.back();
    if (array.node_items) ++frames_[frames_.size() - 2].children_items;
  }

  // Takes the range of a name with its quotes, notes in `current` what the coming value means, and
  // decides whether the member goes. The value's own callbacks and member_end rely on both.
  void member(std::size_t name_begin, std::size_t name_end) {
    Frame& frame = frames_.back();
    const std::string_view raw = text_.substr(name_begin + 1, name_end - name_begin - 2);
    std::string_view name = raw;
    // Only a name with an escape is decoded and copied. The view then points into scratch_name_,
    // which the next escaped name overwrites.
    if (raw.find('\\') != std::string_view::npos) {
      scratch_name_ = StringOf(text_, Range(JsonValue::Kind::kString, name_begin, name_end));
      name = scratch_name_;
    }
    frame.current = Current::kOther;
    if (frame.role != Role::kNone) {
      if (name == "type" && !frame.seen_type) {
        frame.seen_type = true;
        frame.current = Current::kType;
      } else if (name == "typeCode" && !frame.seen_type_code) {
        frame.seen_type_code = true;
        frame.current = Current::kTypeCode;
      } else if (name == "children" && !frame.seen_children) {
        frame.seen_children = true;
        frame.current = Current::kChildren;
      } else if (name == "id" && !frame.seen_id) {
        frame.seen_id = true;
        frame.current = Current::kId;
      } else if (name == "name" && !frame.seen_name) {
        frame.seen_name = true;
        frame.current = Current::kName;
      } else if (name == "url" && !frame.seen_url) {
        frame.seen_url = true;
        frame.current = Current::kUrl;
      } else if (name == "root") {
        frame.has_root = true;
      }
    }
    if (frame.current == Current::kOther && name == "meta_info") frame.current = Current::kMetaInfo;
    if (frame.top) {
      if (name == "roots" && !seen_roots_) {
        seen_roots_ = true;
        frame.current = Current::kRoots;
      } else if (name == "checksum" && !seen_checksum_) {
        seen_checksum_ = true;
        frame.current = Current::kChecksum;
      } else if (name == "checksum_sha256" && !seen_checksum_sha256_) {
        seen_checksum_sha256_ = true;
        frame.current = Current::kChecksumSha256;
      }
    }
    if (frame.roots) {
      // Reset at each name, so a root with an unlisted or repeated name does not inherit the slot
      // of the one before it.
      frame.root_slot_now = -1;
      for (std::size_t k = 0; k < kChromiumRoots.size(); ++k) {
        if (name == kChromiumRoots[k] && !frame.slots_seen[k]) {
          frame.slots_seen[k] = true;
          frame.root_slot_now = static_cast<int>(k);
        }
      }
    }
    frame.current_goes = false;
    if (!frame.cleaned) return;
    // This name ends the cut of a leading date member. Two of them in a row give two cuts that
    // touch, and the first kept name moves up to where the first member began.
    if (frame.pending) {
      cuts_.push_back({frame.pending_begin, name_begin});
      frame.pending = false;
    }
    // Until "roots" shows up, a file of unknown kind is judged by Firefox names; object_begin
    // throws those cuts away if the guess was wrong.
    const JsonKind kind =
        chromium_ || known_ == JsonKind::kChromium ? JsonKind::kChromium : JsonKind::kFirefox;
    const bool goes =
        IsDateMember(kind, name, frame.meta_info) && std::ranges::find(kept_, name) == kept_.end();
    frame.current_goes = goes;
    if (!goes) {
      frame.any_stays = true;
      frame.kept_before = true;
      return;
    }
    frame.any_goes = true;
    ++removed_;
    // Remembered for member_end, since a cut after a kept member ends where this member's value
    // ends, which is not known yet.
    frame.cut_after_kept = frame.kept_before;
    if (!frame.kept_before) {
      // Without a later name the pending cut is not recorded at all: then nothing stayed, and
      // object_end cuts the whole inside.
      frame.pending = true;
      frame.pending_begin = name_begin;
    }
  }

  void member_end(std::size_t at) {
    Frame& frame = frames_.back();
    if (frame.current == Current::kChecksum || frame.current == Current::kChecksumSha256) {
      const JsonValue& value = Range(JsonValue::Kind::kNull, value_begin_, at);
      (frame.current == Current::kChecksum ? checksum_ : checksum_sha256_) = StringOf(text_, value);
    }
    if (frame.cleaned && frame.current_goes && frame.cut_after_kept) {
      cuts_.push_back({frame.last_value_end, at});
    }
    // Moves past removed members too, so with a kept member followed by two dates the second cut
    // starts where the first one ended.
    frame.last_value_end = at;
    frame.current = Current::kOther;
    frame.current_goes = false;
  }

  // Stores a plain value that member announced as wanted. A scalar at the top or directly in an
  // array has no name and is passed over.
  void scalar(JsonValue::Kind kind, std::size_t begin, std::size_t end) {
    value_begins(begin);
    if (frames_.empty()) return;
    Frame& frame = frames_.back();
    if (!frame.object) return;
    const JsonValue& value = Range(kind, begin, end);
    switch (frame.current) {
      case Current::kType:
        // Left undecoded, as StringIn leaves it on the tree route, so both compare the type in the
        // same form.
        if (value.is_string()) frame.type = text_.substr(begin + 1, end - begin - 2);
        break;
      case Current::kTypeCode:
        frame.type_code = text_.substr(begin, end - begin);
        break;
      // Id, name and url are stored for Chromium nodes alone, because nothing else goes into a
      // digest.
      case Current::kId:
        if (value.is_string() && frame.role == Role::kChromium) frame.id = StringOf(text_, value);
        if (value.is_string() && frame.role == Role::kChromiumRoot) {
          frame.id = StringOf(text_, value);
        }
        break;
      case Current::kName:
        if (value.is_string() &&
            (frame.role == Role::kChromium || frame.role == Role::kChromiumRoot)) {
          AppendUtf16(frame.name, StringOf(text_, value));
        }
        break;
      case Current::kUrl:
        if (value.is_string() &&
            (frame.role == Role::kChromium || frame.role == Role::kChromiumRoot)) {
          frame.url = StringOf(text_, value);
        }
        break;
      default:
        break;
    }
  }

  void array_end(std::size_t) { frames_.pop_back(); }

  // Closes an object and folds its counts and digest bytes into its owner. Children close before
  // their parent, so by now this frame holds the totals of everything below it.
  void object_end(std::size_t at) {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.cleaned && frame.any_goes && !frame.any_stays) {
      // Cuts already made between this object's leading members lie inside the new one and must go
      // first, or the list would overlap.
      cuts_.resize(frame.cuts_at);
      cuts_.push_back({frame.begin + 1, at - 1});
    }
    if (frame.top) {
      // Kept after the scan, for kind reads its type and counts reads its totals.
      top_ = std::move(frame);
      return;
    }
    if (frame.role == Role::kNone) return;
    BookmarkCounts counts;
    std::string digest;
    if (frame.role == Role::kFirefox) {
      if (IsLink(frame, "text/x-moz-place", "1")) {
        counts.links = 1;
      } else if (IsLink(frame, "text/x-moz-place-container", "2")) {
        // The children's totals are taken over only here, so whatever lies under a node that is no
        // container is left out.
        counts = frame.counts;
        if (!frame.has_root || frame.children_items > 0) ++counts.folders;
      }
    } else {
      const bool url = frame.type == "url";
      if (url) {
        counts.links = 1;
      } else if (frame.type == "folder") {
        counts = frame.counts;
        if (frame.role != Role::kChromiumRoot || frame.children_items > 0) ++counts.folders;
      }
      // The same order as in DigestNode. The bytes are gathered, not hashed at once, because the
      // roots may stand in the file in another order than the checksum needs.
      digest = std::move(frame.id);
      digest += frame.name;
      if (url) {
        digest += "url";
        digest += frame.url;
      } else {
        digest += "folder";
        digest += frame.digest;
      }
    }
    if (frame.role == Role::kChromiumRoot) {
      if (chromium_) {
        counts_.links += counts.links;
        counts_.folders += counts.folders;
      }
      if (frame.root_slot >= 0) root_digests_[static_cast<std::size_t>(frame.root_slot)] = digest;
      return;
    }
    // A node of a children array: its owner is two frames up.
    Frame& owner = frames_[frames_.size() - 2];
    owner.counts.links += counts.links;
    owner.counts.folders += counts.folders;
    owner.digest += digest;
  }

  // Valid after the scan. A "roots" object comes first, then the kind given by the caller, and
  // only then the top's own type, which must come with "children" or "root".
  JsonKind kind() const {
    if (chromium_) return JsonKind::kChromium;
    if (known_) return *known_;
    if (IsLink(top_, "text/x-moz-place-container", "2") && (top_.seen_children || top_.has_root)) {
      return JsonKind::kFirefox;
    }
    throw BadBookmarkFile("JSON that is neither a Chromium Bookmarks file nor a Firefox backup",
                          static_cast<std::int64_t>(top_begin_));
  }

  // Chromium totals are summed over the roots, while Firefox totals gather in the top frame, which
  // does not count itself.
  BookmarkCounts counts() const {
    if (kind() == JsonKind::kChromium) return counts_;
    return top_.counts;
  }

  std::int64_t removed() const { return removed_; }
  const std::optional<std::string>& checksum(bool sha256) const {
    return sha256 ? checksum_sha256_ : checksum_;
  }

  std::string digest(bool sha256) const {
    Digest digest(sha256);
    // A root the file lacks left an empty string in its slot and adds nothing, as ChromiumChecksum
    // skips it.
    for (const std::string& bytes : root_digests_) digest.add(bytes);
    return digest.hex();
  }

  // Call it last: it moves the bytes that text_ and the type in top_ look at.
  void compact(std::string& owner, std::size_t at) const { CompactCuts(owner, at, text_, cuts_); }
  std::string result() const { return WithoutCuts(text_, cuts_); }

 private:
  enum class Role { kNone, kChromium, kChromiumRoot, kFirefox, kFirefoxTop };
  // What the value now being read is for: set by member, used when the value begins or is read,
  // and put back to kOther by member_end.
  enum class Current {
    kOther,
    kType,
    kTypeCode,
    kChildren,
    kId,
    kName,
    kUrl,
    kMetaInfo,
    kRoots,
    kChecksum,
    kChecksumSha256
  };

  // The state of one open object or array, pushed at its start and popped at its end, so memory
  // grows with depth and with the digest bytes gathered, not with a tree of the whole text.
  struct Frame {
    bool object = false;
    bool top = false;
    bool roots = false;  // the Chromium file's "roots"
    std::size_t begin = 0;
    Role role = Role::kNone;
    // The cleaner's state.
    bool cleaned = false;
    bool meta_info = false;
    std::size_t cuts_at = 0;
    bool any_goes = false;
    bool any_stays = false;
    bool kept_before = false;
    bool pending = false;  // a member went before any stayed: its cut ends at the next name
    std::size_t pending_begin = 0;
    bool cut_after_kept = false;
    std::size_t last_value_end = 0;
    Current current = Current::kOther;
    bool current_goes = false;
    // An array's items are nodes.
    bool node_items = false;
    // A node's first members of each name, and what its children add.
    bool seen_type = false;
    bool seen_type_code = false;
    bool seen_children = false;
    bool seen_id = false;
    bool seen_name = false;
    bool seen_url = false;
    bool has_root = false;
    std::string_view type;
    std::string_view type_code;
    std::int64_t children_items = 0;
    std::string id;
    std::string name;  // UTF-16LE
    std::string url;
    BookmarkCounts counts;
    std::string digest;
    int root_slot = -1;
    // In "roots": the slot of the member being read, and those seen.
    int root_slot_now = -1;
    std::array<bool, 3> slots_seen{};
  };

  // A value of no members or items, made once.
  const JsonValue& Range(JsonValue::Kind kind, std::size_t begin, std::size_t end) {
    // One shared object is refilled here, so a returned reference holds its range only until the
    // next call.
    range_.kind = kind;
    range_.begin = begin;
    range_.end = end;
    return range_;
  }

  void value_begins(std::size_t at) {
    // Must run before the new frame is pushed: an empty stack is what marks the top value, whose
    // position kind reports in its error.
    if (frames_.empty()) top_begin_ = at;
    value_begin_ = at;
  }

  // A Firefox node of the type so named, or with no type and that type code.
  static bool IsLink(const Frame& frame, std::string_view type, std::string_view code) {
    if (frame.type == type) return true;
    if (!frame.type.empty()) return false;
    return frame.seen_type_code && frame.type_code == code;
  }

  std::string_view text_;
  std::optional<JsonKind> known_;
  bool clean_;
  const std::vector<std::string>& kept_;
  std::vector<Frame> frames_;
  Frame top_;
  std::size_t top_begin_ = 0;
  bool chromium_ = false;
  bool seen_roots_ = false;
  bool seen_checksum_ = false;
  bool seen_checksum_sha256_ = false;
  std::size_t value_begin_ = 0;
  std::vector<Cut> cuts_;
  std::int64_t removed_ = 0;
  BookmarkCounts counts_;
  std::optional<std::string> checksum_;
  std::optional<std::string> checksum_sha256_;
  std::array<std::string, 3> root_digests_;
  std::string scratch_name_;
  JsonValue range_;
};

}  // namespace

// Inside meta_info the Chromium list is replaced, not extended: "date_added" stays there and only
// "last_visited_desktop" goes. The flag has no effect for Firefox.
bool IsDateMember(JsonKind kind, std::string_view name, bool in_meta_info) {
  if (kind == JsonKind::kFirefox) return name == "dateAdded" || name == "lastModified";
  if (in_meta_info) return name == "last_visited_desktop";
  return name == "date_added" || name == "date_modified" || name == "date_last_used";
}

// "roots" must be an object to mean Chromium, and it is tested before the Firefox type. The error
// carries the byte where the top value starts.
JsonKind KindOfJson(std::string_view text, const JsonValue& top) {
  if (top.kind == JsonValue::Kind::kObject) {
    const JsonValue* roots = top.member("roots");
    if (roots != nullptr && roots->kind == JsonValue::Kind::kObject) return JsonKind::kChromium;
    const bool firefox_type = IsFirefoxContainer(text, top);
    if (firefox_type && (top.member("children") || top.member("root"))) return JsonKind::kFirefox;
  }
  throw BadBookmarkFile("JSON that is neither a Chromium Bookmarks file nor a Firefox backup",
                        static_cast<std::int64_t>(top.begin));
}

BookmarkCounts CountBookmarks(std::string_view text, const JsonValue& top, JsonKind kind) {
  BookmarkCounts counts;
  if (kind == JsonKind::kFirefox) {
    CountFirefox(text, top, true, counts);
    return counts;
  }
  if (const JsonValue* roots = top.member("roots")) {
    // Every member of "roots" is counted, also those that ChromiumChecksum does not hash.
    for (const JsonMember& root : roots->members) CountChromium(text, root.value, true, counts);
  }
  return counts;
}

std::string ChromiumChecksum(std::string_view text, const JsonValue& top, bool sha256) {
  Digest digest(sha256);
  std::string scratch;
  if (const JsonValue* roots = top.member("roots")) {
    for (const std::string_view name : kChromiumRoots) {
      if (const JsonValue* root = roots->member(name)) DigestNode(text, *root, digest, scratch);
    }
  }
  return digest.hex();
}

CleanedJson CleanBookmarkJson(std::string_view text, const JsonValue& top, JsonKind kind,
                              const std::vector<std::string>& kept) {
  CleanedJson cleaned;
  cleaned.counts = CountBookmarks(text, top, kind);
  if (kind == JsonKind::kChromium) {
    // The dates are no part of the checksums, so a checksum that holds for
    // the file holds for the cleaned file; one that does not stays as it is.
    for (const bool sha256 : {false, true}) {
      const char* const member = sha256 ? "checksum_sha256" : "checksum";
      const JsonValue* stated = top.member(member);
      // A file that states no checksum gets no note about it.
      if (stated == nullptr) continue;
      if (StringOf(text, *stated) != ChromiumChecksum(text, top, sha256)) {
        cleaned.notes.push_back(std::string("its ") + member +
                                " does not hold; left as the file has it");
      }
    }
  }
  Cleaner cleaner(text, kind, kept);
  if (kind == JsonKind::kChromium) {
    // Only the nodes carry dates; the file's other members are left alone.
    if (const JsonValue* roots = top.member("roots")) cleaner.inner(*roots, false);
  } else {
    cleaner.inner(top, false);
  }
  cleaned.text = cleaner.result();
  cleaned.members_removed = cleaner.removed_count();
  return cleaned;
}

}  // namespace kalvent::remover

namespace kalvent::remover {

// With `owner` given, `text` must be its bytes from `at` to the end; they are compacted in place
// and the whole string, with what precedes `at`, is moved into the result. Without it the text is
// copied. `kind` is set only once the scan has succeeded.
CleanedJson CleanJsonText(std::string_view text, const std::vector<std::string>& kept,
                          JsonKind& kind, std::int64_t offset, std::string* owner, std::size_t at) {
  Streamer streamer(text, std::nullopt, true, kept);
  try {
    ScanJson(text, streamer);
  } catch (const BadBookmarkFile& bad) {
    // The scan counts from the start of `text`, so `offset` is added: a fault at byte 10 with an
    // offset of 3 is reported at 13.
    throw BadBookmarkFile(bad.what(), bad.byte() + offset);
  }
  kind = streamer.kind();
  CleanedJson cleaned;
  cleaned.counts = streamer.counts();
  if (kind == JsonKind::kChromium) {
    for (const bool sha256 : {false, true}) {
      const std::optional<std::string>& stated = streamer.checksum(sha256);
      if (!stated) continue;
      if (*stated != streamer.digest(sha256)) {
        cleaned.notes.push_back(std::string("its ") + (sha256 ? "checksum_sha256" : "checksum") +
                                " does not hold; left as the file has it");
      }
    }
  }
  if (owner != nullptr) {
    // Kind, counts and digests are taken before this point, as the streamer's views no longer
    // match the text once its bytes have moved.
    streamer.compact(*owner, at);
    cleaned.text = std::move(*owner);
  } else {
    cleaned.text = streamer.result();
  }
  cleaned.members_removed = streamer.removed();
  return cleaned;
}

BookmarkCounts CountJsonText(std::string_view text, JsonKind kind) {
  // The streamer keeps a reference to this list, so it needs a name and must be declared before
  // the streamer.
  const std::vector<std::string> none;
  Streamer streamer(text, kind, false, none);
  ScanJson(text, streamer);
  return streamer.counts();
}

}  // namespace kalvent::remover
