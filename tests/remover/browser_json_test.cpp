// The one-pass cleaner of the browsers' JSON files against the tree the
// --to-html path reads: the same text, counts, notes, kind and errors.
#include "remover/browser_json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kalvent::remover {
namespace {

// JSON of bookmark-like nodes with what the rules must get right: date
// members anywhere, duplicate and escaped names, meta_info, odd types,
// roots that are no object, checksums of any kind.
class Writer {
 public:
  // A fixed seed drives every choice. An added, dropped or moved draw shifts all later ones, so it
  // changes what the same seed writes from there on.
  explicit Writer(unsigned seed) : random_(seed) {}

  // Shape 0 puts a checksum, as a string or a number, ahead of the roots; shape 1 puts a random
  // member there; shapes 2 and 3, half of the draws, write random members with no promise of
  // roots. The top is an object in each shape.
  std::string File() {
    std::string top = "{";
    const int shape = pick(4);
    if (shape == 0) {
      top += Member("checksum", pick(2) ? "\"0123\"" : "7") + ",";
      top += "\"roots\":" + Roots() + "," + Member("version", "1");
      if (pick(2)) top += "," + Member("checksum_sha256", "\"ab\"");
    } else if (shape == 1) {
      top += Member(Name(), Value(2)) + ",\"roots\":" + Roots();
    } else {
      top += Members(0, true);
    }
    return top + "}";
  }

 private:
  // Gives 0 to n - 1, so n must be above zero. The remainder is taken unsigned because a draw can
  // exceed the largest int.
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string Name() {
    static const char* const kNames[] = {"type",
                                         "children",
                                         "id",
                                         "name",
                                         "url",
                                         "date_added",
                                         "date_modified",
                                         "date_last_used",
                                         "dateAdded",
                                         "lastModified",
                                         "meta_info",
                                         "last_visited_desktop",
                                         "root",
                                         "typeCode",
                                         "title",
                                         "roots",
                                         "da\\u0074e_added",
                                         "bookmark_bar",
                                         "other",
                                         "synced",
                                         "checksum"};
    return kNames[pick(static_cast<int>(std::size(kNames)))];
  }

  std::string Blank() {
    static const char* const kBlanks[] = {"", "", " ", "\n  ", "\t"};
    return kBlanks[pick(5)];
  }

  // Neither part is escaped here: the name must already be valid inside quotes, and the value must
  // be complete JSON text, with its own quotes if it is a string.
  std::string Member(const std::string& name, const std::string& value) {
    return Blank() + "\"" + name + "\"" + Blank() + ":" + Blank() + value + Blank();
  }

  // Each entry is raw JSON, so 1 is a number while "13" is a string. The entry with an escaped
  // quote checks that a string isn't ended too early.
  std::string Scalar() {
    static const char* const kValues[] = {"\"url\"",
                                          "\"folder\"",
                                          "\"text/x-moz-place\"",
                                          "\"text/x-moz-place-container\"",
                                          "\"\"",
                                          "1",
                                          "2",
                                          "\"13\"",
                                          "\"n\\u00e9\\\"\"",
                                          "true",
                                          "null",
                                          "\"placesRoot\""};
    return kValues[pick(static_cast<int>(std::size(kValues)))];
  }

  // A node gets up to seven members, other objects up to three, and none is possible. Depth is
  // passed on unchanged; Array and Value raise it when they open an object.
  std::string Members(int depth, bool node) {
    std::string out;
    const int count = pick(node ? 8 : 4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ",";
      const std::string name = Name();
      out += Member(name, name == "children" && pick(4) != 0 ? Array(depth) : Value(depth));
    }
    return out;
  }

  // The depth limit ends the recursion: a node written at depth 5 gets only scalars and empty
  // arrays, as Value and Array both stop nesting above 4.
  std::string Array(int depth) {
    std::string out = "[" + Blank();
    const int count = depth > 4 ? 0 : pick(4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += "," + Blank();
      out += pick(6) == 0 ? Scalar() : "{" + Members(depth + 1, true) + "}";
    }
    return out + Blank() + "]";
  }

  std::string Value(int depth) {
    if (depth > 4) return Scalar();
    switch (pick(6)) {
      case 0:
        return "{" + Members(depth + 1, false) + "}";
      case 1:
        return Array(depth + 1);
      default:
        return Scalar();
    }
  }

  // Up to four roots are drawn from five names with repeats, so one root may appear twice, and a
  // date name may hold a whole folder object.
  std::string Roots() {
    if (pick(8) == 0) return Scalar();
    std::string out = "{";
    const int count = pick(5);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ",";
      static const char* const kRoots[] = {"bookmark_bar", "other", "synced", "date_added", "x"};
      out += Member(kRoots[pick(5)], pick(5) == 0 ? Scalar() : "{" + Members(1, true) + "}");
    }
    return out + "}";
  }

  std::mt19937 random_;
};

// An empty error means success; the other fields are worth comparing only then.
struct Outcome {
  std::string error;
  JsonKind kind = JsonKind::kChromium;
  CleanedJson cleaned;
};

// The message and byte offset are joined so that one comparison covers both. Only BadBookmarkFile
// is turned into an outcome; another exception would fail the test.
Outcome ByTree(const std::string& text, const std::vector<std::string>& kept) {
  Outcome outcome;
  try {
    const JsonValue top = ParseJson(text);
    outcome.kind = KindOfJson(text, top);
    outcome.cleaned = CleanBookmarkJson(text, top, outcome.kind, kept);
  } catch (const BadBookmarkFile& bad) {
    outcome.error = std::string(bad.what()) + " at " + std::to_string(bad.byte());
  }
  return outcome;
}

Outcome InOnePass(const std::string& text, const std::vector<std::string>& kept) {
  Outcome outcome;
  try {
    outcome.cleaned = CleanJsonText(text, kept, outcome.kind, 0);
  } catch (const BadBookmarkFile& bad) {
    outcome.error = std::string(bad.what()) + " at " + std::to_string(bad.byte());
  }
  return outcome;
}

TEST(BrowserJson, TheOnePassCleanerAgreesWithTheTree) {
  int cleaned = 0;
  for (unsigned seed = 1; seed <= 4000; ++seed) {
    std::string text = Writer(seed).File();
    // Now and then a file cut short or with a byte that is no JSON.
    if (seed % 7 == 0) text.resize(text.size() * 2 / 3);
    // This runs after the cut, so the index fits the shortened text: even "{}" keeps one byte, at
    // index 0. A '#' that lands inside a string leaves the JSON valid, so such a file may still be
    // cleaned.
    if (seed % 11 == 0) text[text.size() / 2] = '#';
    const std::vector<std::string> kept = seed % 5 == 0
                                              ? std::vector<std::string>{"date_added", "dateAdded"}
                                              : std::vector<std::string>{};
    const Outcome tree = ByTree(text, kept);
    const Outcome pass = InOnePass(text, kept);
    SCOPED_TRACE(text);
    // Stops the whole test at the first difference, since the results below mean nothing when only
    // one side failed.
    ASSERT_EQ(pass.error, tree.error);
    if (!tree.error.empty()) continue;
    ++cleaned;
    EXPECT_EQ(pass.kind, tree.kind);
    EXPECT_EQ(pass.cleaned.text, tree.cleaned.text);
    EXPECT_EQ(pass.cleaned.counts, tree.cleaned.counts);
    EXPECT_EQ(pass.cleaned.members_removed, tree.cleaned.members_removed);
    EXPECT_EQ(pass.cleaned.notes, tree.cleaned.notes);
    // Counts the cleaned text again by both routes, which also requires the tree's output to parse
    // as JSON.
    EXPECT_EQ(CountJsonText(pass.cleaned.text, pass.kind),
              CountBookmarks(tree.cleaned.text, ParseJson(tree.cleaned.text), tree.kind));
  }
  // Enough of them are bookmark files of either kind to tell.
  EXPECT_GT(cleaned, 500);
}

}  // namespace
}  // namespace kalvent::remover
