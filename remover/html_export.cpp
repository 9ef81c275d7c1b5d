/*
 * Turns a parsed bookmark tree into HTML in one walk from the top, appending to a single string.
 * write() picks the roots by kind, then folder() and item() call each other down the tree, and
 * link() ends a branch. Values are positions in the JSON text, so `text` must be the one that
 * `top` was parsed from.
 */
#include "remover/html_export.h"

#include <algorithm>
#include <charconv>

#include <kalvent/platform/codepage/ascii_case.h>

namespace kalvent::remover {

namespace {

constexpr std::string_view kHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n"
    "<DL><p>\n";
// Chromium counts from 1601, the export from 1970, in seconds.
constexpr long long kSeconds1601To1970 = 11644473600LL;

// The entities go straight to `out` and are not looked at again, so their own "&" is not escaped a
// second time. The quote is replaced because it would end the HREF value early.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// Holds a view of the text and a reference to `kept`, so both must outlive it.
class Writer {
 public:
  Writer(std::string_view text, JsonKind kind, const std::vector<std::string>& kept)
      : text_(text), kind_(kind), kept_(kept) {}

  std::string write(const JsonValue& top) {
    out_ = kHead;
    if (kind_ == JsonKind::kChromium) {
      if (const JsonValue* roots = top.member("roots")) {
        for (const JsonMember& root : roots->members) {
          // Members of "roots" that are not objects are passed over. The others go to folder()
          // directly, so a root's "type" is not looked at.
          if (root.value.kind != JsonValue::Kind::kObject || !holds_items(root.value)) continue;
          folder(root.value, 1, root.name == "bookmark_bar");
        }
      }
    } else if (const JsonValue* children = top.member("children")) {
      for (const JsonValue& root : children->items) {
        if (root.kind != JsonValue::Kind::kObject) continue;
        // Only an item with a "root" member is dropped for being empty; an empty folder without
        // one is still written.
        const bool is_root = root.member("root") != nullptr;
        if (is_root && !holds_items(root)) continue;
        item(root, 1, string(root.member("root")) == "toolbarFolder");
      }
    }
    out_ += "</DL><p>\n";
    return std::move(out_);
  }

 private:
  std::string string(const JsonValue* value) const {
    return value != nullptr && value->is_string() ? StringOf(text_, *value) : std::string();
  }

  static bool holds_items(const JsonValue& node) {
    const JsonValue* children = node.member("children");
    return children != nullptr && !children->items.empty();
  }

  // A JSON name must match exactly, an HTML name in any letter case: "add_date" keeps ADD_DATE,
  // but "DATE_ADDED" does not keep date_added.
  bool is_kept(std::string_view member, std::string_view attribute) const {
    return std::ranges::any_of(kept_, [&](const std::string& name) {
      return name == member || platform::upper_ascii(name) == attribute;
    });
  }

  // A date attribute the options keep, in seconds since 1970.
  void date(std::string_view member, std::string_view attribute, const JsonValue& node) {
    const JsonValue* value = node.member(member);
    if (value == nullptr || !is_kept(member, attribute)) return;
    std::string digits = value->is_string()
                             ? StringOf(text_, *value)
                             : std::string(text_.substr(value->begin, value->end - value->begin));
    long long microseconds = 0;
    // The whole value must be one integer that fits. An empty string, "1.5" or an overflow leaves
    // the attribute out and the node is written without it.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), microseconds);
    if (error != std::errc() || end != digits.data() + digits.size()) return;
    // A Chromium value of 13300000000000000 becomes 13300000000 seconds, and less 11644473600 that
    // is 1655526400. The fraction of a second is cut off.
    long long seconds = microseconds / 1000000;
    if (kind_ == JsonKind::kChromium) seconds -= kSeconds1601To1970;
    out_ += ' ';
    out_ += attribute;
    out_ += "=\"" + std::to_string(seconds) + '"';
  }

  void indent(int depth) { out_.append(static_cast<std::size_t>(4 * depth), ' '); }

  void dates(const JsonValue& node) {
    if (kind_ == JsonKind::kChromium) {
      date("date_added", "ADD_DATE", node);
      date("date_modified", "LAST_MODIFIED", node);
    } else {
      date("dateAdded", "ADD_DATE", node);
      date("lastModified", "LAST_MODIFIED", node);
    }
  }

  void folder(const JsonValue& node, int depth, bool toolbar) {
    indent(depth);
    out_ += "<DT><H3";
    dates(node);
    if (toolbar) out_ += " PERSONAL_TOOLBAR_FOLDER=\"true\"";
    out_ += '>';
    AppendEscaped(out_, string(node.member(kind_ == JsonKind::kChromium ? "name" : "title")));
    out_ += "</H3>\n";
    indent(depth);
    out_ += "<DL><p>\n";
    if (const JsonValue* children = node.member("children")) {
      // Children get false for `toolbar`, so only a root can carry the toolbar mark. The list
      // around them is opened and closed even when there are none.
      for (const JsonValue& child : children->items) item(child, depth + 1, false);
    }
    indent(depth);
    out_ += "</DL><p>\n";
  }

  void link(const JsonValue& node, int depth) {
    indent(depth);
    out_ += "<DT><A HREF=\"";
    AppendEscaped(out_, string(node.member(kind_ == JsonKind::kChromium ? "url" : "uri")));
    out_ += '"';
    dates(node);
    out_ += '>';
    AppendEscaped(out_, string(node.member(kind_ == JsonKind::kChromium ? "name" : "title")));
    out_ += "</A>\n";
  }

  void item(const JsonValue& node, int depth, bool toolbar) {
    if (node.kind != JsonValue::Kind::kObject) return;
    // The type names of both browsers are accepted whatever the kind. A node with another type, or
    // with none, is left out along with everything below it.
    const std::string type = string(node.member("type"));
    if (type == "url" || type == "text/x-moz-place") {
      link(node, depth);
    } else if (type == "folder" || type == "text/x-moz-place-container") {
      folder(node, depth, toolbar);
    }
  }

  std::string_view text_;
  JsonKind kind_;
  const std::vector<std::string>& kept_;
  std::string out_;
};

}  // namespace

std::string ToNetscapeHtml(std::string_view text, const JsonValue& top, JsonKind kind,
                           const std::vector<std::string>& kept) {
  return Writer(text, kind, kept).write(top);
}

}  // namespace kalvent::remover
