#include "remover/browser_json.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kalvent::remover {

namespace {

constexpr std::array<std::string_view, 3> kChromiumRoots = {"bookmark_bar", "other", "synced"};

std::string_view StringIn(const JsonValue* value, std::string_view text) {
  if (value == nullptr || !value->is_string()) return {};
  return text.substr(value->begin + 1, value->end - value->begin - 2);
}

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
  auto unit = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = 0xFFFD;
    std::size_t length = 1;
    if (b < 0x80) {
      code = b;
    } else {
      const std::size_t need = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      if (need != 0 && b < 0xF5 && i + need <= utf8.size()) {
        std::uint32_t c = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
        bool good = true;
        for (std::size_t k = 1; k < need; ++k) {
          const auto n = static_cast<unsigned char>(utf8[i + k]);
          if ((n & 0xC0) != 0x80) good = false;
          c = (c << 6) | (n & 0x3F);
        }
        const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (good && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
          code = c;
          length = need;
        }
      }
    }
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

class Digest {
 public:
  explicit Digest(bool sha256) : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(context_.get(), sha256 ? EVP_sha256() : EVP_md5(), nullptr);
  }
  void add(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
  }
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

void DigestNode(std::string_view text, const JsonValue& node, Digest& digest,
                std::string& scratch) {
  if (node.kind != JsonValue::Kind::kObject) return;
  const JsonValue* id = node.member("id");
  const JsonValue* name = node.member("name");
  const std::string_view type = StringIn(node.member("type"), text);
  if (id != nullptr && id->is_string()) digest.add(StringOf(text, *id));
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

struct Cut {
  std::size_t begin;
  std::size_t end;
};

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
      goes[i] = removed(members[i].name, in_meta_info);
      if (goes[i]) ++removed_count_;
      any_goes = any_goes || goes[i];
      any_stays = any_stays || !goes[i];
    }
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
        cuts_.push_back({members[i - 1].value.end, members[i].value.end});
      } else {
        cuts_.push_back({members[i].name_begin, members[i + 1].name_begin});
      }
    }
  }

  void inner(const JsonValue& value, bool meta_info) {
    if (value.kind == JsonValue::Kind::kObject) {
      object(value, meta_info);
    } else if (value.kind == JsonValue::Kind::kArray) {
      for (const JsonValue& item : value.items) inner(item, false);
    }
  }

  std::int64_t removed_count() const { return removed_count_; }

  std::string result() const {
    std::string out;
    out.reserve(text_.size());
    std::size_t at = 0;
    for (const Cut& cut : cuts_) {
      out.append(text_.substr(at, cut.begin - at));
      at = cut.end;
    }
    out.append(text_.substr(at));
    return out;
  }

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

}  // namespace

bool IsDateMember(JsonKind kind, std::string_view name, bool in_meta_info) {
  if (kind == JsonKind::kFirefox) return name == "dateAdded" || name == "lastModified";
  if (in_meta_info) return name == "last_visited_desktop";
  return name == "date_added" || name == "date_modified" || name == "date_last_used";
}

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
