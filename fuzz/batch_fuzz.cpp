// The remover's command line, through its entry behind main(), over
// arbitrary argument vectors in a folder of a few bookmark files, with
// arbitrary bytes on standard input. Each run is checked against a model of
// the command line read the GNU way: the dialogue, help and version, a
// usage error naming what is wrong with the usage after it (status 2), or
// the files cleaned as the tag rules say (tests/strip_reference.h), or as
// the harness knows a Chromium or Firefox file it wrote is cleaned; each
// refused one with its report and left as it was; nothing else is left in
// the folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_bytes.h"
#include "remover/batch.h"
#include "standard_streams.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>

namespace {

using namespace kalvent;
using fuzzing::finding;
using fuzzing::FuzzBytes;
namespace fs = std::filesystem;

// Names the argument vectors are made of; the fuzzer's own names follow.
constexpr std::string_view kWords[] = {
    "IN.HTM",
    "OUT.HTM",
    "-",
    "--in-place",
    "--quiet",
    "B.HTM",
    "in.htm",
    "out.htm",
    "NEW.HTM",
    "EMPTY.HTM",
    "MISSING.HTM",
    "DIR.HTM",
    "--",
    "--help",
    "--version",
    "--bogus",
    "-q",
    "kalvent.$$$",
    "KALVENT.$$$",
    "/dev/stdin",
    "",
    ".",
    "..",
    "b.htm",
    "dir.htm",
    "--IN-PLACE",
    "new.htm",
    "-i",
    "-qi",
    "-h",
    "-V",
    "-x",
    "--quiet=1",
    "--keep",
    "-k",
    "--dates-only",
    "--to-html",
    "--in-place=.bak",
    "--help=1",
};

const std::string kOldOutput = "old output\n";

// The folder: each name's bytes, or nothing for a directory.
using Folder = std::map<std::string, std::optional<std::string>>;

// --- the model ---------------------------------------------------------------

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return testing::upper_ascii(x) == testing::upper_ascii(y);
         });
}

// Tags of the kind the rules rewrite in the text (as clean_by_rules finds
// them: an address runs to its quote on its line, and a heading pass skips
// the addresses of links).
std::int64_t CountByRules(std::string_view in, bool link_pass) {
  const std::string_view pattern = link_pass ? "<A HREF" : "<H3";
  std::int64_t count = 0;
  std::size_t at = 0;
  // Tags start at a "<": the bytes between need no look.
  while ((at = in.find('<', at)) != std::string_view::npos) {
    if (!link_pass && testing::pattern_at(in, at, "<A HREF=\"")) {
      const std::size_t end = testing::address_end(in, at);
      at = end != std::string_view::npos ? end : at + 1;
      continue;
    }
    if (!testing::pattern_at(in, at, pattern)) {
      ++at;
      continue;
    }
    std::size_t keep_end = std::string_view::npos;
    if (!link_pass) {
      keep_end = at + 3;
    } else if (at + 8 < in.size() && in[at + 7] == '=' && in[at + 8] == '"') {
      keep_end = testing::address_end(in, at);
    }
    if (keep_end != std::string_view::npos) {
      const std::size_t g = in.find_first_of("<>", keep_end);
      if (g != std::string_view::npos && in[g] == '>') {
        ++count;
        at = g + 1;
        continue;
      }
    }
    ++at;
  }
  return count;
}

// --- browsers' JSON files the harness writes, with their cleaned text --------

struct JsonFile {
  std::string text;
  std::string cleaned;
  std::string kind;  // as the summary line names it
  std::int64_t removed = 0;
  std::int64_t links = 0;
  std::int64_t folders = 0;
};

// One object's members, each with the blanks and comma before it; the
// cleaned object is what the cleaner's cuts leave: a member that goes takes
// the comma before it after a kept member, the comma after it before any,
// and an object that loses every member is "{}".
class JsonObject {
 public:
  explicit JsonObject(std::string blanks) : blanks_(std::move(blanks)) {}
  void add(const std::string& name, const std::string& value, const std::string& cleaned,
           bool goes) {
    members_.push_back({"\"" + name + "\":" + value, "\"" + name + "\":" + cleaned, goes});
  }
  std::string text() const { return join(false); }
  std::string cleaned() const { return join(true); }

 private:
  struct Member {
    std::string text;
    std::string cleaned;
    bool goes;
  };
  std::string join(bool cleaned) const {
    std::string out = "{";
    bool first = true;
    bool any = false;
    for (const Member& member : members_) {
      if (cleaned && member.goes) continue;
      if (!first) out += "," + blanks_;
      out += cleaned ? member.cleaned : member.text;
      first = false;
      any = true;
    }
    if (cleaned && !any && !members_.empty()) return "{}";
    return out + "}";
  }
  std::string blanks_;
  std::vector<Member> members_;
};

// Names of JSON strings: some are the date members' names, or hold escapes.
constexpr std::string_view kJsonWords[] = {
    "a",    "Site", "date_added",         "dateAdded", "\\u00e9",
    "\\\"", " ",    "<A HREF=\\\"x\\\">", "\xC3\xA9",
};

class JsonWriter {
 public:
  JsonWriter(std::string_view bytes, bool chromium)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        chromium_(chromium) {
    const std::uint8_t style = bytes_.byte();
    blanks_ = style % 3 == 0 ? "" : style % 3 == 1 ? " " : "\n  ";
  }

  JsonFile Chromium() {
    JsonObject roots(blanks_);
    for (const char* root : {"bookmark_bar", "other", "synced"}) {
      const auto [text, cleaned] = Node(0, true);
      roots.add(root, text, cleaned, false);
    }
    // Dates outside the nodes are no node's and stay.
    JsonObject top(blanks_);
    top.add("date_added", "\"1\"", "\"1\"", false);
    top.add("roots", roots.text(), roots.cleaned(), false);
    top.add("version", "1", "1", false);
    file_.kind = "Chromium Bookmarks";
    file_.text = top.text();
    file_.cleaned = top.cleaned();
    return file_;
  }

  JsonFile Firefox() {
    const auto [text, cleaned] = Node(0, true);
    file_.kind = "Firefox backup";
    file_.text = text;
    file_.cleaned = cleaned;
    return file_;
  }

 private:
  std::string Words() {
    std::string name;
    for (int n = bytes_.in_range(0, 3); n > 0; --n) {
      name += kJsonWords[bytes_.byte() % std::size(kJsonWords)];
    }
    return "\"" + name + "\"";
  }

  // A date member, that goes, placed where the next byte says.
  void Dates(JsonObject& object, std::uint8_t where, int at) {
    const std::string_view names[] = {"date_added", "date_modified", "date_last_used", "dateAdded",
                                      "lastModified"};
    if (((where >> at) & 1) == 0) return;
    const std::string_view name =
        chromium_ ? names[(where >> 4) % 3] : names[3 + ((where >> 4) & 1)];
    const std::string value =
        chromium_ ? "\"13" + std::to_string(at) + "\"" : "16" + std::to_string(at);
    object.add(std::string(name), value, value, true);
    ++file_.removed;
  }

  // A folder (a root at the top) or a link; the text and the cleaned text.
  std::pair<std::string, std::string> Node(int depth, bool root) {
    const std::uint8_t shape = bytes_.byte();
    const std::uint8_t where = bytes_.byte();
    const bool link = !root && (depth >= 3 || (shape & 1) != 0 || bytes_.empty());
    JsonObject node(blanks_);
    Dates(node, where, 0);
    const std::string id = "\"" + std::string(chromium_ ? "" : "g") + std::to_string(++ids_) + "\"";
    node.add(chromium_ ? "id" : "guid", id, id, false);
    Dates(node, where, 1);
    const std::string name = Words();
    node.add(chromium_ ? "name" : "title", name, name, false);
    Dates(node, where, 2);
    if (link) {
      ++file_.links;
      const std::string url = Words();
      if (chromium_) {
        node.add("type", "\"url\"", "\"url\"", false);
        node.add("url", url, url, false);
        if (shape & 2) {
          // meta_info loses its last visit, and with it every member.
          JsonObject meta(blanks_);
          meta.add("last_visited_desktop", "\"7\"", "\"7\"", true);
          ++file_.removed;
          if (shape & 4) meta.add("date_added", "\"8\"", "\"8\"", false);
          node.add("meta_info", meta.text(), meta.cleaned(), false);
        }
      } else {
        node.add("type", "\"text/x-moz-place\"", "\"text/x-moz-place\"", false);
        node.add("uri", url, url, false);
      }
      Dates(node, where, 3);
      return {node.text(), node.cleaned()};
    }
    const std::string type = chromium_ ? "\"folder\"" : "\"text/x-moz-place-container\"";
    node.add("type", type, type, false);
    if (!chromium_ && root)
      node.add("root", depth == 0 ? "\"placesRoot\"" : "\"toolbarFolder\"",
               depth == 0 ? "\"placesRoot\"" : "\"toolbarFolder\"", false);
    std::string children = "[";
    std::string cleaned_children = "[";
    const int count = depth >= 3 ? 0 : (shape >> 1) % 4;
    for (int i = 0; i < count && !bytes_.empty(); ++i) {
      if (i > 0) {
        children += "," + blanks_;
        cleaned_children += "," + blanks_;
      }
      // A Firefox top holds roots of its own.
      const auto [text, cleaned] = Node(depth + 1, !chromium_ && depth == 0 && (shape & 8) != 0);
      children += text;
      cleaned_children += cleaned;
    }
    children += "]";
    cleaned_children += "]";
    // Roots count as folders only when they hold items; a Firefox top never.
    const bool holds = children != "[]";
    if (!root || (holds && !(depth == 0 && !chromium_))) ++file_.folders;
    node.add("children", children, cleaned_children, false);
    Dates(node, where, 3);
    return {node.text(), node.cleaned()};
  }

  FuzzBytes bytes_;
  bool chromium_;
  std::string blanks_;
  int ids_ = 0;
  JsonFile file_;
};

// Bookmarklets: addresses holding '>', '<', a heading, a link.
constexpr std::string_view kBookmarklets[] = {
    "<DT><A HREF=\"javascript:(()=>alert(1))()\" ADD_DATE=\"1\">Arrow</A>\n",
    "<DT><A HREF=\"javascript:x('<h3 class=x>Hi</h3>')\" LAST_VISIT=\"2\">Heading</A>\n",
    "<DT><A HREF=\"javascript:a<b>c\" ICON=\"data:\">Less</A>\n",
    "<DT><A HREF=\"javascript:'<A HREF=\\'y\\' X=1>'\" ADD_DATE=\"3\">Link</A>\n",
    "<DT><A HREF=\"unclosed>\n<DT><H3 ADD_DATE=\"4\">Folder</H3>\n",
};

struct Expected {
  int status = 0;
  std::string output;
  std::string error;
  Folder folder;
  bool dialogue = false;
  // A report whose words the model does not know: only its form is checked.
  bool loose_error = false;
  // Options whose attribute rules the model leaves to kept_attributes_test.
  bool not_modelled = false;
};

// The command line the GNU way, as the program reads it.
struct Parsed {
  std::optional<std::string> problem;
  bool help = false;
  bool version = false;
  bool any_option = false;
  bool quiet = false;
  bool in_place = false;
  bool other = false;  // --keep, --dates-only, --to-html, or a backup suffix
  std::vector<std::string> operands;
};

Parsed Parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  enum class Takes { kNone, kRequired, kOptional };
  struct Spec {
    std::string_view name;
    char letter;
    Takes takes;
  };
  static constexpr Spec kSpecs[] = {
      {"help", 'h', Takes::kNone},     {"version", 'V', Takes::kNone},
      {"quiet", 'q', Takes::kNone},    {"in-place", 'i', Takes::kOptional},
      {"keep", 'k', Takes::kRequired}, {"dates-only", '\0', Takes::kNone},
      {"to-html", '\0', Takes::kNone},
  };
  const auto add = [&](const Spec& spec, const std::optional<std::string>& value) {
    if (spec.name == "help") {
      parsed.help = true;
      return;
    }
    if (spec.name == "version") {
      parsed.version = true;
      return;
    }
    parsed.any_option = true;
    if (spec.name == "quiet") {
      parsed.quiet = true;
    } else if (spec.name == "in-place") {
      parsed.in_place = true;
      if (value) parsed.other = true;
    } else {
      parsed.other = true;
    }
  };
  bool ended = false;
  for (std::size_t i = 1; i < arguments.size() && !parsed.problem;) {
    const std::string& argument = arguments[i++];
    if (ended || argument == "-" || !argument.starts_with('-')) {
      parsed.operands.push_back(argument);
    } else if (argument == "--") {
      ended = true;
    } else if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      const std::string name =
          argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      const Spec* spec = nullptr;
      for (const Spec& s : kSpecs) {
        if (s.name == name) spec = &s;
      }
      if (!spec) {
        parsed.problem = "unknown option '--" + name + "'";
      } else if (equals != std::string::npos && spec->takes == Takes::kNone) {
        parsed.problem = "option '--" + name + "' takes no value";
      } else if (equals != std::string::npos) {
        add(*spec, argument.substr(equals + 1));
      } else if (spec->takes == Takes::kRequired) {
        if (i >= arguments.size()) {
          parsed.problem = "option '--" + name + "' needs a value";
        } else {
          add(*spec, arguments[i++]);
        }
      } else {
        add(*spec, std::nullopt);
      }
    } else {
      for (std::size_t k = 1; k < argument.size(); ++k) {
        const Spec* spec = nullptr;
        for (const Spec& s : kSpecs) {
          if (s.letter != '\0' && s.letter == argument[k]) spec = &s;
        }
        if (!spec) {
          parsed.problem = std::string("unknown option '-") + argument[k] + "'";
          break;
        }
        if (spec->takes == Takes::kNone) {
          add(*spec, std::nullopt);
          continue;
        }
        if (k + 1 < argument.size()) {
          add(*spec, argument.substr(k + 1));
        } else if (spec->takes == Takes::kOptional) {
          add(*spec, std::nullopt);
        } else if (i >= arguments.size()) {
          parsed.problem = std::string("option '-") + argument[k] + "' needs a value";
        } else {
          add(*spec, arguments[i++]);
        }
        break;
      }
    }
  }
  return parsed;
}

class Model {
 public:
  Model(Folder folder, std::string input, std::string help, std::optional<JsonFile> json)
      : folder_(std::move(folder)),
        input_(std::move(input)),
        help_(std::move(help)),
        json_(std::move(json)) {}

  Expected Run(const std::vector<std::string>& arguments, int dialogue_status,
               const std::string& dialogue_error) {
    expected_.folder = folder_;
    const std::string program = platform::program_name() + ": ";
    const Parsed parsed = Parse(arguments);
    if (parsed.problem) return Usage(*parsed.problem);
    if (parsed.help) {
      expected_.output = help_;
      return expected_;
    }
    if (parsed.version) {
      expected_.output = platform::program_name() + " " + KALVENT_VERSION + "\n";
      return expected_;
    }
    if (!parsed.any_option && parsed.operands.empty()) {
      expected_.dialogue = true;
      expected_.status = dialogue_status;
      if (!dialogue_error.empty()) expected_.error = program + dialogue_error + "\n";
      return expected_;
    }
    if (parsed.other) {
      expected_.not_modelled = true;
      return expected_;
    }
    const std::vector<std::string>& files = parsed.operands;
    if (parsed.in_place) {
      if (files.empty()) return Usage("--in-place needs at least one FILE");
      for (const std::string& file : files) {
        if (file == "-") {
          Fail("Bad file name or number", file);
          continue;
        }
        const auto counts = Clean(file, file, true);
        if (counts && !parsed.quiet) expected_.error += Counts(program + file + ": ", *counts);
      }
      return expected_;
    }
    if (files.empty()) return Usage("missing INPUT and OUTPUT operands");
    if (files.size() == 1) return Usage("missing OUTPUT operand after '" + files[0] + "'");
    if (files.size() > 2) return Usage("extra operand '" + files[2] + "'");
    const auto counts = Clean(files[0], files[1], false);
    if (counts && !parsed.quiet) expected_.error += Counts(program, *counts);
    return expected_;
  }

 private:
  struct Tags {
    std::string kind;  // empty for an HTML export
    std::int64_t links = 0;
    std::int64_t headings = 0;  // or the date members removed
    std::int64_t links_in = 0;  // "<A HREF" and "<H3" in any letter case
    std::int64_t folders_in = 0;
    bool unchanged = false;
  };

  // The problem, the usage (the help's block from "usage:" to its first
  // blank line) and where the help is.
  Expected Usage(const std::string& problem) {
    expected_.status = 2;
    const std::size_t start = help_.find("usage:");
    const std::size_t end = help_.find("\n\n", start);
    expected_.error = platform::program_name() + ": " + problem + "\n" +
                      help_.substr(start, end == std::string::npos ? end : end + 1 - start) +
                      "Try '" + platform::program_name() + " --help' for more information.\n";
    return expected_;
  }
  void Fail(const std::string& error, const std::string& name) {
    expected_.status = 2;
    // A report without a file name is the error's bare name.
    const std::string file = name.empty() ? "" : ": '" + name + "'";
    expected_.error += platform::program_name() + ": " + error + file + "\n";
  }
  // Some report naming the file, in words the model leaves open.
  void FailSomehow(const std::string& name) {
    Fail("?", name);
    expected_.loose_error = true;
  }
  // A file that is not what it claims: "FILE: what (at byte N)", the words
  // left open.
  void FailAsBadFile(const std::string& name) {
    expected_.status = 2;
    expected_.error += platform::program_name() + ": " + name + ": \x01\n";
    expected_.loose_error = true;
  }
  static std::int64_t Occurrences(const std::string& bytes, std::string_view tag) {
    std::int64_t count = 0;
    for (std::size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
      if (bytes.size() - at < tag.size()) continue;
      bool same = true;
      for (std::size_t i = 1; i < tag.size() && same; ++i) {
        same = testing::upper_ascii(bytes[at + i]) == tag[i];
      }
      if (same) ++count;
    }
    return count;
  }
  static std::string Counts(const std::string& prefix, const Tags& tags) {
    const auto counted = [](std::int64_t n, const std::string& thing) {
      return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
    };
    const std::string cleaned =
        tags.unchanged ? "unchanged, nothing to clean"
        : tags.kind.empty()
            ? "cleaned " + counted(tags.links, "link tag") + " and " +
                  counted(tags.headings, "heading tag")
            : tags.kind + ", " + std::to_string(tags.headings) + " date members removed";
    return prefix + cleaned + "; " + counted(tags.links_in, "link") + " and " +
           counted(tags.folders_in, "folder") + " in, " + std::to_string(tags.links_in) + " and " +
           std::to_string(tags.folders_in) + " out\n";
  }

  // Batch names are host paths exactly as given.
  std::string Resolve(const std::string& name) const { return name; }

  bool IsDirectory(const std::string& name) const {
    if (name == "." || name == "..") return true;
    const auto entry = expected_.folder.find(Resolve(name));
    return entry != expected_.folder.end() && !entry->second;
  }

  // kalvent IN OUT with both names as they stand; the counts, or nothing
  // when the run is refused.
  std::optional<Tags> Clean(const std::string& in, const std::string& out, bool in_place) {
    // The dialogue's work file is neither input nor output.
    for (const std::string* name : {&in, &out}) {
      if (*name != "-" && SameIgnoringCase(*name, "kalvent.$$$")) {
        Fail("Bad file name or number", *name);
        return std::nullopt;
      }
    }
    // The output is refused before the input is opened.
    if (out == "") {
      Fail("Bad file name or number", out);
      return std::nullopt;
    }
    if (out == "/dev/stdin") {
      FailSomehow(out);  // a pipe behind a link: no file to replace
      return std::nullopt;
    }
    if (out != "-" && IsDirectory(out)) {
      Fail("Is a directory", out);
      return std::nullopt;
    }
    std::string bytes;
    if (in == "-" || in == "/dev/stdin") {
      bytes = input_;
    } else if (in == "") {
      Fail("Bad file name or number", in);
      return std::nullopt;
    } else if (IsDirectory(in)) {
      Fail("Is a directory", in);
      return std::nullopt;
    } else if (const auto entry = expected_.folder.find(Resolve(in));
               entry != expected_.folder.end()) {
      bytes = *entry->second;
    } else {
      Fail("File not found", in);
      return std::nullopt;
    }
    // The kind is told by the first 64 bytes.
    std::string_view head = std::string_view(bytes).substr(0, 64);
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
      expected_.status = 2;
      expected_.error += platform::program_name() + ": " + in +
                         ": a UTF-16 file, which kalvent does not read (at byte 0)\n";
      return std::nullopt;
    }
    std::string cleaned;
    Tags tags;
    if (json_ && (bytes == json_->text || bytes == json_->cleaned)) {
      // Cleaned again, the cleaned file stays as it is.
      cleaned = json_->cleaned;
      tags = {json_->kind, 0, bytes == json_->text ? json_->removed : 0, json_->links,
              json_->folders};
    } else {
      // A mozLz4 frame has no mark before it; JSON may.
      const bool packed = head.starts_with("mozLz4");
      if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
      const std::size_t first = head.find_first_not_of(" \t\r\n");
      if (packed || (first != std::string_view::npos && head[first] == '{')) {
        // JSON of the fuzzer's own: the model knows only that it is refused.
        FailAsBadFile(in);
        return std::nullopt;
      }
      const std::string between = testing::clean_by_rules(bytes, true);
      tags = {"", CountByRules(bytes, true), CountByRules(between, false),
              Occurrences(bytes, "<A HREF"), Occurrences(bytes, "<H3")};
      cleaned = testing::clean_by_rules(between, false);
    }
    if (out == "-") {
      expected_.output += cleaned;
    } else {
      // In place, a small file that is clean already is left as it is.
      tags.unchanged = in_place && cleaned == bytes && bytes.size() <= 256 * 1024;
      expected_.folder[Resolve(out)] = cleaned;
    }
    return tags;
  }

  Folder folder_;
  std::string input_;
  std::string help_;
  std::optional<JsonFile> json_;
  Expected expected_;
};

// --- the run -----------------------------------------------------------------

void MakeFolder(const Folder& folder) {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : folder) {
    if (bytes) {
      testing::write_file(name, *bytes);
    } else {
      fs::create_directory(name);
    }
  }
}

Folder FolderNow() {
  Folder folder;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      folder[name] = std::nullopt;
    } else {
      folder[name] = testing::read_file(name);
    }
  }
  return folder;
}

struct Actual {
  int status = 0;
  std::string output;
  std::string error;
  int dialogues = 0;
};

Actual Run(const std::vector<std::string>& arguments, const std::string& input,
           int dialogue_ending) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  Actual actual;
  fuzzing::StandardStreams streams(input);
  actual.status = remover::RunProgram(argv, [&]() -> int {
    ++actual.dialogues;
    switch (dialogue_ending) {
      case 2:
        platform::fail(platform::ErrorCode::kDiskFull, "BOOK.HTM");
      case 3:
        throw std::runtime_error("no terminal");
      default:
        return dialogue_ending;
    }
  });
  streams.Release();
  actual.output = streams.output();
  actual.error = streams.error();
  return actual;
}

// The help text, from the program itself: the usage it prints on errors
// must be the same.
const std::string& HelpText() {
  static const std::string help = [] {
    const Actual actual = Run({"kalvent", "--help"}, "", 0);
    if (actual.status != 0 || !actual.output.starts_with("kalvent - ") ||
        actual.output.find("\n\nusage: kalvent") == std::string::npos || !actual.error.empty() ||
        !actual.output.ends_with("\n"))
      finding("--help prints no help");
    return actual.output;
  }();
  return help;
}

std::string Printable(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += "\\n";
    } else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
      result += '?';
    } else {
      result += c;
    }
  }
  return result.size() > 400 ? result.substr(0, 400) + "..." : result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Line by line; where the model wrote "?" for the words of an error it
// leaves open, any words will do.
bool MatchesLoosely(const std::string& actual, const std::string& expected) {
  const std::vector<std::string> got = Lines(actual);
  const std::vector<std::string> want = Lines(expected);
  if (got.size() != want.size() || !actual.ends_with('\n')) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (want[i].ends_with('\x01')) {
      // Only the start is known.
      const std::string start = want[i].substr(0, want[i].size() - 1);
      if (!got[i].starts_with(start) || got[i].size() <= start.size()) return false;
      continue;
    }
    const std::size_t open = want[i].find("?: '");
    if (open == std::string::npos) {
      if (got[i] != want[i]) return false;
    } else if (!got[i].starts_with(want[i].substr(0, open)) ||
               !got[i].ends_with(want[i].substr(open + 1)) || got[i].size() <= want[i].size()) {
      return false;
    }
  }
  return true;
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string result;
  result.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  // One folder down, so that ".." too is the harness's own.
  static const bool inside = [] {
    fs::create_directory("folder");
    fs::current_path("folder");
    return true;
  }();
  (void)inside;
  const std::string& help = HelpText();

  FuzzBytes bytes(data, size);
  const std::uint8_t flags = bytes.byte();
  const std::size_t argument_count = flags & 7;
  // The dialogue ends normally (0), declined (1), or fails.
  const int dialogue_ending = flags >> 6;
  // Now and then a few copies of the bytes, and rarely inputs past the
  // passes' window of 256 KiB.
  const std::size_t repeats = (flags & 0x30) != 0x30 ? 1 : dialogue_ending == 3 ? 40 : 4;

  std::vector<std::string> arguments = {"kalvent"};
  for (std::size_t i = 0; i < argument_count; ++i) {
    const std::uint8_t word = bytes.byte();
    if (word < 0xE0) {
      arguments.emplace_back(kWords[word % std::size(kWords)]);
      continue;
    }
    // A name of the fuzzer's own, in printable ASCII that stays in the folder.
    std::string name = bytes.text(word - 0xE0u);
    for (char& c : name) {
      c = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
      if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    arguments.push_back(name);
  }
  const auto length = [&] {
    const std::size_t high = bytes.byte();
    return high << 8 | bytes.byte();
  };
  const std::size_t in_length = length();
  const std::size_t b_length = length();
  // IN.HTM as the bytes stand, or made of them: a Chromium or Firefox file,
  // a UTF-16 mark before them, or bookmarklets where they hold 0x01.
  const std::uint8_t kind = bytes.byte() >> 5;
  std::string in_bytes = Repeated(bytes.text(in_length), repeats);
  std::optional<JsonFile> json;
  if (kind == 4 || kind == 5) {
    json =
        kind == 4 ? JsonWriter(in_bytes, true).Chromium() : JsonWriter(in_bytes, false).Firefox();
    in_bytes = json->text;
  } else if (kind == 6) {
    in_bytes = (in_bytes.size() % 2 ? "\xFE\xFF" : "\xFF\xFE") + in_bytes;
  } else if (kind == 7) {
    std::string marked;
    std::size_t shown = 0;
    for (const char c : in_bytes) {
      marked += c == '\x01' ? std::string(kBookmarklets[shown++ % std::size(kBookmarklets)])
                            : std::string(1, c);
    }
    in_bytes = std::move(marked);
  }
  const std::string b_bytes = bytes.text(b_length);
  // Standard input is filled before the run: no more than its pipe holds.
  std::string input = Repeated(bytes.rest(), repeats);
  input.resize(std::min(input.size(), std::size_t{1} << 20));

  Folder folder = {{"IN.HTM", in_bytes},
                   {"B.HTM", b_bytes},
                   {"OUT.HTM", kOldOutput},
                   {"EMPTY.HTM", ""},
                   {"DIR.HTM", std::nullopt}};
  if (flags & 8) folder["kalvent.$$$"] = "the dialogue's work file\n";
  MakeFolder(folder);

  // A failed dialogue ends in its report, as any other failure does.
  std::string dialogue_error;
  if (dialogue_ending == 2) {
    dialogue_error = platform::FatalError(platform::ErrorCode::kDiskFull, "BOOK.HTM").what();
  } else if (dialogue_ending == 3) {
    dialogue_error = platform::FatalError(platform::ErrorCode::kDeviceError, "no terminal").what();
  }

  Model model(folder, input, help, json);
  const Expected expected =
      model.Run(arguments, dialogue_error.empty() ? dialogue_ending : 2, dialogue_error);
  // The options that keep attributes have their own model and tests
  // (kept_attributes_test, in_place_backup_test); this one knows the
  // default rule alone.
  if (expected.not_modelled) return 0;
  const Actual actual = Run(arguments, input, dialogue_ending);
  const Folder after = FolderNow();

  std::string line;
  for (const std::string& argument : arguments) line += "'" + Printable(argument) + "' ";
  const auto report = [&](const char* what) {
    std::fprintf(stderr, "%s\nstatus %d, model %d\nerror '%s'\nmodel '%s'\n", line.c_str(),
                 actual.status, expected.status, Printable(actual.error).c_str(),
                 Printable(expected.error).c_str());
    finding(what);
  };
  if (actual.error.find("runtime error:") != std::string::npos) {
    std::fputs(actual.error.c_str(), stderr);
    finding("undefined behaviour while the error stream was caught");
  }
  if (actual.dialogues != (expected.dialogue ? 1 : 0))
    report("the dialogue ran when it must not, or not");
  if (actual.status != expected.status) report("the status differs from the command line's");
  if (expected.loose_error ? !MatchesLoosely(actual.error, expected.error)
                           : actual.error != expected.error)
    report("the report differs from the model's");
  if (expected.status == 0 && actual.output != expected.output) {
    std::fprintf(stderr, "output %zu bytes, model %zu\n", actual.output.size(),
                 expected.output.size());
    report("standard output differs from the model's");
  }
  if (after != expected.folder) {
    for (const auto& [name, bytes] : after) {
      const auto model_entry = expected.folder.find(name);
      if (model_entry == expected.folder.end()) {
        std::fprintf(stderr, "left in the folder: '%s'\n", Printable(name).c_str());
      } else if (model_entry->second != bytes) {
        std::fprintf(stderr, "'%s' differs from the model\n", Printable(name).c_str());
      }
    }
    for (const auto& [name, bytes] : expected.folder) {
      if (!after.contains(name)) std::fprintf(stderr, "missing: '%s'\n", Printable(name).c_str());
    }
    report("the folder differs from the model's");
  }
  return 0;
}
