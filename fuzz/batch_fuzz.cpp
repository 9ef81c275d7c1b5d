// The remover's command line, through its entry behind main(), over
// arbitrary argument vectors in a folder of a few bookmark files, with
// arbitrary bytes on standard input. Each run is checked against a model of
// the command line as batch.h gives it: the dialogue, help and version,
// the usage (after the unknown option, if any) with status 2, or the files
// cleaned as the tag rules say (tests/strip_reference.h), each refused one
// with its report and left as it was; nothing else is left in the folder.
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
    "IN.HTM",    "OUT.HTM", "-",         "--in-place",  "--quiet",     "B.HTM",      "in.htm",
    "out.htm",   "NEW.HTM", "EMPTY.HTM", "MISSING.HTM", "DIR.HTM",     "--",         "--help",
    "--version", "--bogus", "-q",        "kalvent.$$$", "KALVENT.$$$", "/dev/stdin", "",
    ".",         "..",      "b.htm",     "dir.htm",     "--IN-PLACE",  "new.htm",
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

// Tags of the kind the rules rewrite in the text.
std::int64_t CountByRules(std::string_view in, bool link_pass) {
  const std::string_view pattern = link_pass ? "<A HREF" : "<H3";
  std::int64_t count = 0;
  std::size_t at = 0;
  // Tags start at a "<": the bytes between need no look.
  while ((at = in.find('<', at)) != std::string_view::npos) {
    if (!testing::pattern_at(in, at, pattern)) {
      ++at;
      continue;
    }
    std::size_t keep_end = std::string_view::npos;
    if (!link_pass) {
      keep_end = at + 3;
    } else if (at + 8 < in.size() && in[at + 7] == '=' && in[at + 8] == '"') {
      const std::size_t q = in.find_first_of("\">", at + 9);
      if (q != std::string_view::npos && in[q] == '"') keep_end = q + 1;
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

struct Expected {
  int status = 0;
  std::string output;
  std::string error;
  Folder folder;
  bool dialogue = false;
  // A report whose words the model does not know: only its form is checked.
  bool loose_error = false;
};

class Model {
 public:
  Model(Folder folder, std::string input, std::string help)
      : folder_(std::move(folder)), input_(std::move(input)), help_(std::move(help)) {}

  Expected Run(const std::vector<std::string>& arguments, int dialogue_status,
               const std::string& dialogue_error) {
    expected_.folder = folder_;
    const std::string program = platform::program_name() + ": ";
    if (arguments.size() == 1) {
      expected_.dialogue = true;
      expected_.status = dialogue_status;
      if (!dialogue_error.empty()) expected_.error = program + dialogue_error + "\n";
      return expected_;
    }
    if (arguments.size() == 2 && arguments[1] == "--help") {
      expected_.output = help_;
      return expected_;
    }
    if (arguments.size() == 2 && arguments[1] == "--version") {
      expected_.output = std::string("kalvent ") + KALVENT_VERSION + "\n";
      return expected_;
    }
    // Options first, "--" ends them; then the files.
    bool quiet = false;
    bool in_place = false;
    std::size_t i = 1;
    for (; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      if (argument == "--") {
        ++i;
        break;
      }
      if (argument == "--quiet") {
        quiet = true;
      } else if (argument == "--in-place") {
        in_place = true;
      } else if (argument == "--help" || argument == "--version") {
        return Usage("");
      } else if (argument.starts_with("--")) {
        return Usage(program + "unknown option '" + argument + "'\n");
      } else {
        break;
      }
    }
    const std::vector<std::string> files(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                         arguments.end());
    if (in_place ? files.empty() : files.size() != 2) return Usage("");
    if (in_place) {
      for (const std::string& file : files) {
        if (file == "-") {
          Fail("Bad file name or number", file);
          continue;
        }
        const auto counts = Clean(file, file);
        if (counts && !quiet) expected_.error += Counts(program + file + ": ", *counts);
      }
    } else {
      const auto counts = Clean(files[0], files[1]);
      if (counts && !quiet) expected_.error += Counts(program, *counts);
    }
    return expected_;
  }

 private:
  struct Tags {
    std::int64_t links = 0;
    std::int64_t headings = 0;
    std::int64_t links_in = 0;  // "<A HREF" and "<H3" in any letter case
    std::int64_t folders_in = 0;
  };

  // The usage is the help's block from "usage:" to its first blank line;
  // what follows explains the options and is --help's alone.
  Expected Usage(const std::string& before) {
    expected_.status = 2;
    const std::size_t start = help_.find("usage:");
    const std::size_t end = help_.find("\n\n", start);
    expected_.error =
        before + help_.substr(start, end == std::string::npos ? end : end + 1 - start);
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
    return prefix + "cleaned " + counted(tags.links, "link tag") + " and " +
           counted(tags.headings, "heading tag") + "; " + counted(tags.links_in, "link") + " and " +
           counted(tags.folders_in, "folder") + " in, " + std::to_string(tags.links_in) + " and " +
           std::to_string(tags.folders_in) + " out\n";
  }

  // The folder's name for the file: its own name, the one name that differs
  // only in case, or a new name as given.
  // Batch names are host paths exactly as given.
  std::string Resolve(const std::string& name) const { return name; }

  bool IsDirectory(const std::string& name) const {
    if (name == "." || name == "..") return true;
    const auto entry = expected_.folder.find(Resolve(name));
    return entry != expected_.folder.end() && !entry->second;
  }

  // kalvent IN OUT with both names as they stand; the counts, or nothing
  // when the run is refused.
  std::optional<Tags> Clean(const std::string& in, const std::string& out) {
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
    const std::string between = testing::clean_by_rules(bytes, true);
    const Tags tags{CountByRules(bytes, true), CountByRules(between, false),
                    Occurrences(bytes, "<A HREF"), Occurrences(bytes, "<H3")};
    const std::string cleaned = testing::clean_by_rules(between, false);
    if (out == "-") {
      expected_.output += cleaned;
    } else {
      expected_.folder[Resolve(out)] = cleaned;
    }
    return tags;
  }

  Folder folder_;
  std::string input_;
  std::string help_;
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
  const std::string in_bytes = Repeated(bytes.text(in_length), repeats);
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

  // The options that keep attributes have their own model and tests
  // (kept_attributes_test); this one knows the old rule alone.
  for (const std::string& argument : arguments) {
    if (argument.starts_with("--keep") || argument == "--dates-only") return 0;
  }

  Model model(folder, input, help);
  const Expected expected =
      model.Run(arguments, dialogue_error.empty() ? dialogue_ending : 2, dialogue_error);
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
