// Where the terminal's cursor goes when the screen is left: below the last
// picture, so the shell goes on under it and nothing of it scrolls away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/terminal/codes.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/signals.h"
#include "terminal_model.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {
namespace {

// Each case draws on a screen and names the row the shell should get, counted from 1. The results
// follow the larger of two rows: the one under the lowest row that shows something, and the
// cursor's own row if it stands in column 1, or else the row after it. A cursor at row 15, column
// 1 gives 15, while column 9 gives 16.
TEST(ShellRow, IsBelowTheLowestRowThatShowsAnythingOrTheCursor) {
  struct Case {
    const char* what;
    std::function<void(TextScreen&)> draw;
    int row;
  };
  const Case cases[] = {
      {"an empty screen", [](TextScreen&) {}, 1},
      {"a line end after row 1",
       [](TextScreen& s) {
         s.locate(1, 1);
         s.write_line("program terminated.");
       },
       2},
      {"the cursor left back on row 7 after a box to row 11",
       [](TextScreen& s) {
         s.locate(11, 1);
         s.write("\xC0\xC4\xD9");
         s.locate(7, 23);
       },
       12},
      {"the cursor at the start of row 15, below the picture",
       [](TextScreen& s) {
         s.locate(4, 1);
         s.write("x");
         s.locate(15, 1);
       },
       15},
      {"the cursor inside row 15",
       [](TextScreen& s) {
         s.locate(4, 1);
         s.write("x");
         s.locate(15, 9);
       },
       16},
      {"the last character in the last column of row 11",
       [](TextScreen& s) {
         s.locate(11, 80);
         s.write("x");
         // Takes the cursor away from the picture, so that only the character on row 11 can
         // account for the 12.
         s.locate(1, 1);
       },
       12},
      {"blanks on black, and codes 0 and 255, show nothing",
       [](TextScreen& s) {
         s.locate(3, 1);
         s.write("x");
         s.locate(20, 1);
         // The length is given because the string holds a NUL: without it the constructor would
         // stop there and write only two blanks.
         s.write(std::string("  \x00\xFF  ", 6));
         s.locate(1, 1);
       },
       4},
      {"blanks on a background show",
       [](TextScreen& s) {
         s.set_colour(kBlack, kLightGrey);
         s.locate(20, 30);
         s.write("  ");
         s.locate(1, 1);
       },
       21},
      {"a picture down to row 25",
       [](TextScreen& s) {
         s.locate(25, 1);
         s.write("x");
         s.locate(1, 1);
       },
       26},
      {"the cursor past the end of row 25",
       [](TextScreen& s) {
         s.locate(25, 75);
         // Six characters from column 75 fill the row exactly up to column 80.
         s.write("abcdef");
       },
       26},
  };
  for (const Case& c : cases) {
    // A new screen for each case, so no picture or cursor position carries over to the next.
    TextScreen screen;
    c.draw(screen);
    EXPECT_EQ(shell_row(screen), c.row) << c.what;
  }
}

// The leave bytes sent after a picture, and then what the shell writes.
testing::TerminalModel shell_writes_after_leaving(int shell_row, int terminal_rows) {
  testing::TerminalModel terminal(kColumns, terminal_rows);
  const auto leave = leave_screen_bytes(ansi_terminal_codes());
  // Leaves the cursor in mid-row at row 20, column 40, so the prompt reaches column 1 of the
  // wanted row only if the leave bytes move it there.
  terminal.feed("\x1b[1;1Hpicture\x1b[20;40H");
  // The strings are indexed by the shell's row itself, counted from 1, with no offset.
  terminal.feed(leave[static_cast<std::size_t>(shell_row)]);
  terminal.feed("$ prompt");
  return terminal;
}

TEST(LeaveScreenBytes, PutTheShellAtColumnOneOfItsRow) {
  for (int row = 1; row <= kRows; ++row) {
    const testing::TerminalModel terminal = shell_writes_after_leaving(row, kRows);
    // row_text counts rows from 0, shell rows from 1.
    EXPECT_EQ(terminal.row_text(row - 1).substr(0, 8), "$ prompt") << row;
    // On row 1 the prompt overwrites the picture. For the other rows "picture" must still stand at
    // the top, which shows that leaving neither cleared nor scrolled the terminal.
    EXPECT_EQ(terminal.row_text(0).substr(0, 7), row == 1 ? "$ promp" : "picture") << row;
  }
  // After the too-small message, on the line below its last one.
  testing::TerminalModel small(60, 20);
  // The message has no line end after its second line, so the leave bytes have to bring the cursor
  // down to the third, index 2 below.
  small.feed("\x1b[H\x1b[2JThis program needs a terminal\r\nMake it larger, or press Esc.");
  small.feed(leave_screen_bytes(ansi_terminal_codes())[kAfterMessage]);
  small.feed("$ prompt");
  EXPECT_EQ(small.row_text(2).substr(0, 8), "$ prompt");
  // Below row 25 of a taller terminal.
  EXPECT_EQ(shell_writes_after_leaving(kRows + 1, kRows + 5).row_text(kRows).substr(0, 8),
            "$ prompt");
}

TEST(LeaveScreenBytes, PlainPenAndVisibleCursorEveryTime) {
  const TerminalCodes codes = ansi_terminal_codes();
  for (const std::string& bytes : leave_screen_bytes(codes)) {
    // rfind from position 0 can match only at the very start, so the pen must be reset before
    // anything else in the string.
    EXPECT_EQ(bytes.rfind(codes.reset_pen, 0), 0u) << bytes;
    EXPECT_NE(bytes.find(codes.show_cursor), std::string::npos) << bytes;
  }
}

TEST(TooSmallMessage, BreaksLinesBetweenWordsOnly) {
  // Down to the longest word, "terminal".
  for (int columns = 79; columns >= 8; --columns) {
    const std::string words =
        "This program needs a terminal of 80 columns and 25 rows; this one has " +
        std::to_string(columns) + " columns and 9 rows. Make it larger, or press Esc to end.";
    const std::string message = too_small_message({columns, 9});
    std::string joined;
    std::size_t start = 0;
    // The bound includes the end of the message: a stray line end there would give one more, empty
    // line, and the space joined for it would make the comparison fail.
    while (start <= message.size()) {
      // On the last line find gives npos, which min turns into the message's size; start then
      // passes the end and the loop stops.
      const std::size_t end = std::min(message.find("\r\n", start), message.size());
      const std::string line = message.substr(start, end - start);
      EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
      // Each break is put back as one space. A break inside a word, or a blank kept at a line's
      // end, would therefore make the result differ from the words.
      joined += (joined.empty() ? "" : " ") + line;
      start = end + 2;
    }
    EXPECT_EQ(joined, words) << columns;
  }
  // A word longer than the line has to be cut.
  EXPECT_EQ(too_small_message({4, 9}).substr(0, 17), "This\r\nprog\r\nram\r\n");
}

// A command run from the screen may leave mouse reports on: every frame that
// clears the terminal turns them off with the other modes, whatever brought
// it (taking the terminal, taking it back after a command, a resize, a
// continue after a stop), and a frame that only draws changes leaves the
// modes alone.
TEST(ClearingFrames, TurnMouseReportsOffWithTheOtherModes) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  // This end doesn't block, so the reading loop below ends once the bytes sent so far are used up
  // instead of waiting for more.
  const int far_end = ends[1];
  ::fcntl(far_end, F_SETFL, O_NONBLOCK);
  const auto sent = [far_end] {
    std::string out;
    char bytes[8192];
    for (ssize_t n = 0; (n = ::read(far_end, bytes, sizeof bytes)) > 0;)
      out.append(bytes, static_cast<std::size_t>(n));
    return out;
  };
  TextScreen screen;
  {
    // The inner block destroys the display first and then the signals it was given, both before
    // the descriptor they use is closed.
    TerminalSignals signals(EmergencyRestore{ends[0], {}, {}, {}, -1});
    TerminalDisplay display(screen, ends[0], ansi_terminal_codes(), signals, [] { std::abort(); });
    const std::string modes = ansi_terminal_codes().screen_modes;
    struct Case {
      const char* name;
      std::function<void()> frame;
      bool clears;
    };
    // The cases share one display and run in this order: the first enters it, and the later ones
    // build on the state left by those before.
    const Case cases[] = {
        {"taking the terminal", [&] { display.enter(); }, true},
        {"a change",
         [&] {
           screen.write("x");
           display.refresh();
         },
         false},
        {"taking it back after a command",
         [&] {
           display.leave();
           // Discards the bytes sent on leaving; otherwise they would come first in the captured
           // frame and it would not start with the modes.
           sent();
           display.enter();
         },
         true},
        {"a resize",
         [&] {
           ::raise(SIGWINCH);
           // Nothing was drawn since the last frame, and raise returns only after a handler has
           // run, so this refresh has the signal alone to act on.
           display.refresh();
         },
         true},
        {"a continue",
         [&] {
           ::raise(SIGCONT);
           display.refresh();
         },
         true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.frame();
      const std::string frame = sent();
      // Without this, a change that sent nothing at all would pass the two checks below, which
      // expect no modes in it.
      EXPECT_FALSE(frame.empty());
      EXPECT_EQ(frame.find("\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l") != std::string::npos,
                c.clears);
      // The modes must also open a clearing frame, not merely appear somewhere in it.
      EXPECT_EQ(frame.starts_with(modes), c.clears);
    }
    display.leave();
  }
  ::close(ends[0]);
  ::close(far_end);
}

}  // namespace
}  // namespace kalvent::platform
