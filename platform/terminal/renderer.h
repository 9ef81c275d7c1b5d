// Turns the text screen into terminal bytes: only the cells whose picture
// differs from what the terminal shows, with the fewest pen changes and
// cursor moves the simple way allows. Pure: it only appends to a string.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/codepage/code_page_table.h"
#include "platform/terminal/codes.h"
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {

class TerminalRenderer {
 public:
  // What a frame shows of a cell rewritten since the last one.
  enum class Faces {
    kAsCaught,  // its other face when it is back to what the terminal shows
    kMemory,    // what the memory holds: the last frame a program leaves
  };

  explicit TerminalRenderer(TerminalCodes codes);

  // Shows each byte as the page does from the next frame on, which then
  // draws every cell; CP437 until told.
  void use_code_page(const CodePageTable& page);

  // Appends the bytes of one frame to `out` and takes them as shown. A cell
  // written with other contents since the last frame, and now back to what
  // the terminal shows, shows its other face for one frame (kAsCaught), the
  // way the PC display caught a cell that a loop kept rewriting. Does not
  // clear the screen's changes; the caller does once the frame is out.
  void render(const TextScreen& screen, std::string& out, Faces faces = Faces::kAsCaught);

  // What the cells show after the frames so far.
  using Cells = std::array<std::uint16_t, kCells>;
  const Cells& shown() const { return shown_; }

  // A frame on its way to the terminal when a signal came: each cell it
  // changes (where `after` differs from what was shown before it) may show
  // either picture, and after a frame that clears, any cell may show
  // nothing.
  struct InFlight {
    const Cells* after = nullptr;
    bool clears = false;
  };

  // The cells from `next_cell` on whose memory differs from `shown`, or that
  // a frame in flight leaves unknown, each whole with a move and a pen of its
  // own, into `out` as far as they fit; returns the bytes written and moves
  // `next_cell` past the last cell looked at (kCells: all done). For a last
  // picture only: the renderer's idea of cursor and pen does not follow
  // them. Allocates nothing, so that a signal handler can draw with it.
  std::size_t draw_differences(const TextScreen& screen, const Cells& shown, int& next_cell,
                               std::span<char> out, InFlight in_flight) const noexcept;
  std::size_t draw_differences(const TextScreen& screen, const Cells& shown, int& next_cell,
                               std::span<char> out) const noexcept {
    return draw_differences(screen, shown, next_cell, out, InFlight{});
  }

  // The terminal's contents are unknown (start, resize, another program
  // wrote to it): the next frame clears it and draws every cell.
  void invalidate();
  // Cursor and pen are unknown (other bytes went out); the cells are not.
  void forget_cursor_and_pen();

  // Whether the next frame clears the terminal and draws every cell.
  bool draws_all() const { return !shown_known_; }
  const TerminalCodes& codes() const { return codes_; }

 private:
  void move(int x, int y, std::string& out);
  void set_pen(std::uint8_t attribute, std::string& out);

  const std::string& glyph(std::uint8_t byte) const noexcept {
    return glyph_sets_[static_cast<std::size_t>(glyph_set_)][byte];
  }

  TerminalCodes codes_;
  // Two sets, so that a signal drawing its last picture while the page
  // changes reads a whole one.
  std::array<std::array<std::string, 256>, 2> glyph_sets_;
  volatile sig_atomic_t glyph_set_ = 0;
  int page_ = 437;
  Cells shown_{};
  bool shown_known_ = false;
  int cursor_x_ = -1;  // -1: unknown
  int cursor_y_ = -1;
  int pen_ = -1;  // attribute byte, or -1: unknown
};

}  // namespace kalvent::platform
