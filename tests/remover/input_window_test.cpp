// A stream window never holds more than its bound, whatever the length of a
// tag: past it the kept bytes wait in a spill file, and the passes still
// give the bytes of the rules' model.
#include "remover/input_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "piece_source.h"
#include "remover/byte_source.h"
#include "remover/tag_pass.h"
#include "strip_reference.h"

namespace kalvent::remover {
namespace {

using testing::PieceSource;
using testing::StringSink;

struct Bounds {
  std::size_t piece;
  std::size_t size;
  std::size_t most_held;
};

// One pass over the input as a stream; the window's room must stay in bounds.
std::string pass(std::string_view input, PassKind kind, const Bounds& bounds) {
  PieceSource source(input, bounds.piece);
  InputWindow window(source, bounds.size, bounds.most_held);
  StringSink output;
  CleanTags(window, output, kind, Progress::kNotShown);
  EXPECT_LE(window.capacity(), std::max(bounds.size, bounds.most_held));
  return output.text;
}

std::string clean_as_streams(std::string_view input, const Bounds& bounds) {
  return pass(pass(input, PassKind::kLink, bounds), PassKind::kHeading, bounds);
}

std::string run(std::size_t count, char c = 'x') { return std::string(count, c); }

struct Case {
  const char* name;
  std::string input;
};

std::vector<Case> long_tags() {
  std::vector<Case> cases = {
      {"heading never closed", "<DL><p>\n<DT><H3 ADD_DATE=\"1\"" + run(6000)},
      {"address never closed", "<DT><H3 A=\"1\">F</H3>\n<DT><A HREF=\"http://" + run(6000)},
      {"link attributes never closed", "<DT><A HREF=\"http://a/\" ADD_DATE=\"1" + run(6000)},
      {"long heading, then more tags",
       "<H3 ICON=\"" + run(6000) + "\">F</H3>\n<A HREF=\"u\" A=\"2\">u</A><H3 B>G</H3>"},
      {"long link attributes, then more tags",
       "<A HREF=\"u\" ICON=\"" + run(6000) + "\">u</A>\n<H3 C=\"3\">F</H3><A HREF=\"v\" D>v</A>"},
      {"long heading cut by a tag", "<H3 " + run(6000) + "<H3 A>b" + run(3000) + "<H3 B>c"},
      {"long address holding a tag",
       "<A HREF=\"" + run(3000) + "<A HREF=\"w\" Q=\"1\">" + run(3000) + "<A HREF=\"z\" R>"},
      {"long address cut by a '>'", "<A HREF=\"" + run(6000) + ">x<A HREF=\"y\" S>y"},
  };
  // Mixtures of the pieces the rules turn on, with long runs between them.
  const std::vector<std::string> pieces = {"<A HREF=\"",      "<H3",  "\"",        ">", "<",
                                           " ADD_DATE=\"1\"", "\r\n", "<a href=\""};
  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) {
    std::string input;
    while (input.size() < 8000) {
      input += pieces[random() % pieces.size()];
      if (random() % 3 == 0) input += run(random() % 3000, "abc"[random() % 3]);
    }
    cases.push_back({"mixture", input});
  }
  return cases;
}

TEST(InputWindow, AStreamWindowKeepsItsBoundAndThePassesTheModelsBytes) {
  const std::vector<Bounds> bounds = {
      {1, 16, 16}, {7, 16, 64}, {4096, 64, 512}, {65536, 256, 4096}};
  for (const Case& c : long_tags()) {
    SCOPED_TRACE(c.name);
    const std::string expected = testing::clean_by_rules(c.input);
    for (const Bounds& b : bounds) {
      SCOPED_TRACE(std::to_string(b.piece) + " / " + std::to_string(b.size) + " / " +
                   std::to_string(b.most_held));
      EXPECT_EQ(clean_as_streams(c.input, b), expected);
    }
  }
}

}  // namespace
}  // namespace kalvent::remover
