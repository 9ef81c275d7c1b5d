#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/codepage/cp437.h"
#include "platform/terminal/codes.h"
#include "platform/terminal/renderer.h"
#include "terminal_model.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {
namespace {

using testing::TerminalModel;

// One frame: what the terminal is sent, applied to the model as well.
std::string frame(TerminalRenderer& renderer, TextScreen& screen, TerminalModel& model) {
  std::string out;
  renderer.render(screen, out);
  screen.clear_changes();
  model.feed(out);
  return out;
}

// Every cell of the model shows the screen's glyph and colours.
void expect_model_shows(const TerminalModel& model, const TextScreen& screen,
                        bool bold_is_bright = false) {
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      ASSERT_EQ(model.at(x, y).glyph, cp437_glyph_utf8(screen.char_at(x, y))) << x << "," << y;
      ASSERT_EQ(model.pc_foreground(x, y, bold_is_bright), foreground_of(screen.attribute_at(x, y)))
          << x << "," << y;
      ASSERT_EQ(model.pc_background(x, y), background_of(screen.attribute_at(x, y)))
          << x << "," << y;
    }
  }
}

class TerminalRendererTest : public ::testing::Test {
 protected:
  TextScreen screen;
  TerminalRenderer renderer{ansi_terminal_codes()};
  TerminalModel model;
};

TEST_F(TerminalRendererTest, FirstFrameClearsAndDrawsEveryCell) {
  screen.set_colour(kYellow, kBlue);
  screen.locate(1, 1);
  screen.write("\xC9\xCD\xCD\xBB");
  screen.locate(25, 77);
  screen.write("end!");
  // Cells the model already shows but the screen does not: only a clear
  // and a draw of every cell puts them right.
  model.feed("\x1b[5;5Hstale");
  const std::string out = frame(renderer, screen, model);
  EXPECT_EQ(out.find("\x1b[2J"), out.find("\x1b[H\x1b[2J") + 3);
  EXPECT_EQ(model.glyphs_written(), 5 + kCells);
  expect_model_shows(model, screen);
  EXPECT_EQ(model.row_text(0).substr(0, 12), "╔══╗");
}

TEST_F(TerminalRendererTest, NothingIsSentWhenNothingChanged) {
  frame(renderer, screen, model);
  EXPECT_EQ(frame(renderer, screen, model), "");
  // Writing what a cell already holds is no change either.
  screen.locate(3, 3);
  screen.write(" ");
  EXPECT_EQ(frame(renderer, screen, model), "");
}

TEST_F(TerminalRendererTest, OnlyChangedCellsAreSent) {
  frame(renderer, screen, model);
  const int before = model.glyphs_written();
  screen.locate(6, 11);
  screen.write("X");
  screen.set_colour(kLightGreen, kRed);
  screen.locate(21, 71);
  screen.write("Yz");
  const std::string out = frame(renderer, screen, model);
  EXPECT_EQ(model.glyphs_written() - before, 3);
  expect_model_shows(model, screen);
  // A run of cells in one colour: one move, one pen change.
  EXPECT_EQ(out, "\x1b[6;11HX\x1b[21;71H\x1b[92m\x1b[41mYz");
}

TEST_F(TerminalRendererTest, DirectMemoryWritesAreShownToo) {
  frame(renderer, screen, model);
  screen.memory()[2 * (4 * kColumns + 9)] = 'M';
  screen.memory()[2 * (4 * kColumns + 9) + 1] = make_attribute(kWhite, kMagenta);
  screen.memory_written();
  frame(renderer, screen, model);
  EXPECT_EQ(model.at(9, 4).glyph, "M");
  expect_model_shows(model, screen);
}

TEST_F(TerminalRendererTest, AfterTheLastColumnTheCursorIsPlacedAgain) {
  frame(renderer, screen, model);
  screen.locate(4, 80);
  screen.write("ab");  // column 80 of row 4, then column 1 of row 5
  const std::string out = frame(renderer, screen, model);
  EXPECT_EQ(out, "\x1b[4;80Ha\x1b[5;1Hb");
}

TEST_F(TerminalRendererTest, InvalidateDrawsEverythingAgain) {
  frame(renderer, screen, model);
  renderer.invalidate();
  TerminalModel fresh;
  frame(renderer, screen, fresh);
  EXPECT_EQ(fresh.glyphs_written(), kCells);
  expect_model_shows(fresh, screen);
}

// BIOS colour order to ANSI order: blue and red change places.
TEST(TerminalCodes, PcColoursMapToAnsiColours) {
  const int foreground_sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int background_sgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  const TerminalCodes codes = ansi_terminal_codes();
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(codes.foreground[colour], "\x1b[" + std::to_string(foreground_sgr[colour]) + "m")
        << colour;
  }
  for (int colour = 0; colour < 8; ++colour) {
    EXPECT_EQ(codes.background[colour], "\x1b[" + std::to_string(background_sgr[colour]) + "m")
        << colour;
  }
}

// Every foreground on every background, in cells side by side.
void write_every_colour(TextScreen& screen) {
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      screen.set_colour(foreground, background);
      screen.locate(background + 1, foreground + 1);
      screen.write("#");
    }
  }
}

TEST_F(TerminalRendererTest, AllSixteenForegroundsAndEightBackgroundsShow) {
  frame(renderer, screen, model);
  write_every_colour(screen);
  frame(renderer, screen, model);
  expect_model_shows(model, screen);
  EXPECT_EQ(model.pc_foreground(kLightRed, kBlue), kLightRed);
  EXPECT_EQ(model.at(kLightRed, kBlue).foreground, 9);  // ANSI bright red
  EXPECT_EQ(model.at(kLightRed, kBlue).background, 4);  // ANSI blue
}

TEST(TerminalRendererBold, EightColourTerminalsGetLightColoursFromBold) {
  TerminalCodes codes = ansi_terminal_codes();
  for (int colour = 8; colour < 16; ++colour) {
    codes.foreground[colour] = "\x1b[1m" + codes.foreground[colour - 8];
  }
  codes.bright_by_bold = true;
  TerminalRenderer renderer(codes);
  TextScreen screen;
  TerminalModel model;
  frame(renderer, screen, model);
  write_every_colour(screen);
  // Light then dark in one run: the bold has to be taken away again.
  screen.locate(20, 1);
  screen.set_colour(kYellow, kCyan);
  screen.write("L");
  screen.set_colour(kBrown, kCyan);
  screen.write("D");
  frame(renderer, screen, model);
  expect_model_shows(model, screen, true);
  EXPECT_FALSE(model.at(1, 19).bold);
}

TEST_F(TerminalRendererTest, All256CodesShowTheirGlyphs) {
  frame(renderer, screen, model);
  for (int code = 0; code < 256; ++code) {
    screen.locate(code / 64 + 2, code % 64 + 1);
    screen.write(std::string(1, static_cast<char>(code)));
  }
  frame(renderer, screen, model);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(model.at(code % 64, code / 64 + 1).glyph,
              cp437_glyph_utf8(static_cast<std::uint8_t>(code)))
        << code;
  }
  const struct {
    int code;
    const char* glyph;
  } samples[] = {{0x00, " "}, {0x01, "☺"}, {0x41, "A"}, {0xB3, "│"}, {0xC9, "╔"},
                 {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, " "}};
  for (const auto& sample : samples) {
    EXPECT_EQ(model.at(sample.code % 64, sample.code / 64 + 1).glyph, sample.glyph) << sample.code;
  }
}

// A field editor's wait: the mark, then the character, over and over
// between two frames.
void flicker_once(TextScreen& screen) {
  screen.locate(7, 22);
  screen.write("\xFE");
  screen.locate(7, 22);
  screen.write("a");
}

TEST_F(TerminalRendererTest, CellRewrittenBetweenFramesShowsBothFacesInTurn) {
  screen.locate(7, 22);
  screen.write("a");
  frame(renderer, screen, model);
  std::string faces;
  for (int i = 0; i < 4; ++i) {
    flicker_once(screen);
    frame(renderer, screen, model);
    faces += model.at(21, 6).glyph + "|";
  }
  EXPECT_EQ(faces, "■|a|■|a|");
  // Once the loop stops writing, the cell settles on its contents.
  flicker_once(screen);
  frame(renderer, screen, model);
  EXPECT_EQ(model.at(21, 6).glyph, "■");
  frame(renderer, screen, model);
  EXPECT_EQ(model.at(21, 6).glyph, "a");
  EXPECT_EQ(frame(renderer, screen, model), "");
}

// The last frame a program leaves, and what a signal draws on its way out,
// are the memory: never the other face of a cell a loop keeps rewriting.
TEST_F(TerminalRendererTest, LastFrameAndSignalPictureShowTheMemory) {
  screen.set_colour(kRed, kLightGrey);
  screen.locate(7, 22);
  screen.write("a");
  frame(renderer, screen, model);
  flicker_once(screen);
  std::string out;
  renderer.render(screen, out, TerminalRenderer::Faces::kMemory);
  screen.clear_changes();
  EXPECT_EQ(out, "");

  flicker_once(screen);
  frame(renderer, screen, model);
  ASSERT_EQ(model.at(21, 6).glyph, "\u25A0");
  const int glyphs = model.glyphs_written();
  // Room for a cell or so, as a signal handler's buffer holds a few.
  std::array<char, 32> bytes;
  int next = 0;
  while (next < kCells) {
    const std::size_t size = renderer.draw_differences(screen, renderer.shown(), next, bytes);
    ASSERT_GT(size, 0u);
    model.feed(std::string_view(bytes.data(), size));
  }
  EXPECT_EQ(model.at(21, 6).glyph, "a");
  EXPECT_EQ(model.pc_foreground(21, 6), kRed);
  EXPECT_EQ(model.pc_background(21, 6), kLightGrey);
  EXPECT_EQ(model.glyphs_written(), glyphs + 1);
}

// A signal while a frame goes out: the terminal has the frame's bytes (here
// the cursor mark's face) while what the display last took as shown is
// the picture before it. Settled from that picture alone, the cell would
// keep the mark; the frame's cells are drawn again.
TEST_F(TerminalRendererTest, ASignalPictureRedrawsTheCellsOfAFrameInFlight) {
  screen.locate(7, 22);
  screen.write("a");
  frame(renderer, screen, model);
  const TerminalRenderer::Cells before = renderer.shown();
  flicker_once(screen);
  frame(renderer, screen, model);  // the frame "in flight", already on the terminal
  ASSERT_EQ(model.at(21, 6).glyph, "\u25A0");
  const TerminalRenderer::Cells after = renderer.shown();

  const auto settle = [&](TerminalRenderer::InFlight in_flight) {
    std::array<char, 32> bytes;
    int next = 0;
    while (next < kCells) {
      const std::size_t size = renderer.draw_differences(screen, before, next, bytes, in_flight);
      model.feed(std::string_view(bytes.data(), size));
      if (size == 0) break;
    }
  };
  settle({});
  EXPECT_EQ(model.at(21, 6).glyph, "\u25A0") << "the fault this guards against";
  const int glyphs = model.glyphs_written();
  settle({.after = &after});
  EXPECT_EQ(model.at(21, 6).glyph, "a");
  EXPECT_EQ(model.glyphs_written(), glyphs + 1) << "only the frame's cells";
  // After a frame that clears, every cell is drawn.
  settle({.after = &after, .clears = true});
  EXPECT_EQ(model.glyphs_written(), glyphs + 1 + kCells);
}

TEST_F(TerminalRendererTest, CellChangedForGoodShowsItsNewContents) {
  screen.locate(2, 2);
  screen.write("a");
  frame(renderer, screen, model);
  screen.locate(2, 2);
  screen.write("b");
  frame(renderer, screen, model);
  EXPECT_EQ(model.at(1, 1).glyph, "b");
  EXPECT_EQ(frame(renderer, screen, model), "");
}

// The page's glyphs from the frame after it is set, every cell drawn again;
// 0x00-0x1F and 0x7F as in CP437.
TEST_F(TerminalRendererTest, CellsShowTheirPagesGlyphs) {
  const struct {
    int page;
    std::string bytes;
    std::string glyphs;
  } cases[] = {
      {866, "\xA6\xF0\x80\x01\x10\x7F\xFF", "жЁА☺►⌂ "},
      {737, "\x80\x97\xE0\x14", "ΑΩω¶"},
      {850, "\x82\x90\xCF\x15", "éÉ¤§"},
      {862, "\x80\x9A\xB3\xDB", "את│█"},
      {437, "\xA6\x80\x82\xFF", "ªÇé "},
  };
  frame(renderer, screen, model);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    screen.locate(3, 1);
    screen.write(c.bytes);
    renderer.use_code_page(*CodePageTable::make(c.page));
    EXPECT_TRUE(renderer.draws_all());
    frame(renderer, screen, model);
    std::string shown;
    for (int x = 0; x < static_cast<int>(c.bytes.size()); ++x) shown += model.at(x, 2).glyph;
    EXPECT_EQ(shown, c.glyphs);
  }
}

}  // namespace
}  // namespace kalvent::platform
