/*
 * Compares the screen with a picture of what the terminal shows and produces codes for the cells
 * that differ. For ordinary frames, render remembers cells, cursor and pen between calls, and move
 * and set_pen use that memory to leave codes out. draw_differences gets the picture from its
 * caller, fills a fixed buffer and changes no member. Both take their glyphs from the set that
 * glyph_set_ selects.
 */
#include "platform/terminal/renderer.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/codepage/cp437.h"
#include <kalvent/platform/colours.h>

namespace kalvent::platform {

TerminalRenderer::TerminalRenderer(TerminalCodes codes) : codes_(std::move(codes)) {
  for (int code = 0; code < 256; ++code)
    glyph_sets_[0][code] = cp437_glyph_utf8(static_cast<std::uint8_t>(code));
}

void TerminalRenderer::use_code_page(const CodePageTable& page) {
  if (page.page() == page_) return;
  // The set not in use is filled first and the index switches afterwards; filling the current one
  // would let a signal's draw_differences read a half-assigned string.
  const auto next = static_cast<std::size_t>(1 - glyph_set_);
  for (int code = 0; code < 256; ++code)
    glyph_sets_[next][code] = page.glyph_utf8(static_cast<std::uint8_t>(code));
  glyph_set_ = static_cast<sig_atomic_t>(next);
  page_ = page.page();
  invalidate();
}

void TerminalRenderer::invalidate() {
  shown_known_ = false;
  forget_cursor_and_pen();
}

void TerminalRenderer::forget_cursor_and_pen() {
  cursor_x_ = -1;
  cursor_y_ = -1;
  pen_ = -1;
}

void TerminalRenderer::render(const TextScreen& screen, std::string& out, Faces faces) {
  const bool draw_all = !shown_known_;
  if (draw_all) {
    out += codes_.reset_pen;
    out += codes_.clear_display;
    forget_cursor_and_pen();
  }
  const TextScreen::Changes& changes = screen.changes();
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const int cell = y * kColumns + x;
      std::uint16_t wanted = cell_value(screen.char_at(x, y), screen.attribute_at(x, y));
      if (!draw_all) {
        // If memory and terminal both hold A while previous holds B, B is drawn and recorded in
        // shown_. The next frame then finds A against B and draws A again.
        if (faces == Faces::kAsCaught && changes.changed[cell] && wanted == shown_[cell] &&
            changes.previous[cell] != wanted) {
          wanted = changes.previous[cell];
        }
        if (wanted == shown_[cell]) continue;
      }
      move(x, y, out);
      set_pen(attribute_of(wanted), out);
      out += glyph(character_of(wanted));
      shown_[cell] = wanted;
      // The glyph itself moves the cursor one column on, so a run of changed neighbours needs a
      // single move.
      ++cursor_x_;
      // After the last column the terminal's cursor waits to wrap; where it
      // stands then differs between terminals.
      if (cursor_x_ >= kColumns) {
        cursor_x_ = -1;
        cursor_y_ = -1;
      }
    }
  }
  shown_known_ = true;
}

std::size_t TerminalRenderer::draw_differences(const TextScreen& screen, const Cells& shown,
                                               int& next_cell, std::span<char> out,
                                               InFlight in_flight) const noexcept {
  const auto memory = screen.memory();
  std::size_t used = 0;
  for (; next_cell < kCells; ++next_cell) {
    const auto cell = static_cast<std::size_t>(next_cell);
    const std::uint16_t wanted = cell_value(memory[2 * cell], memory[2 * cell + 1]);
    // During a frame a cell is known only if both pictures agree on it. With A in shown and B in
    // after, it is drawn even when the memory holds A, since B may already stand there.
    const bool known = !in_flight.clears &&
                       (in_flight.after == nullptr || (*in_flight.after)[cell] == shown[cell]);
    if (known && wanted == shown[cell]) continue;
    const std::uint8_t attribute = attribute_of(wanted);
    const std::string_view parts[] = {
        codes_.move(next_cell % kColumns, next_cell / kColumns), codes_.reset_pen,
        codes_.foreground[static_cast<std::size_t>(foreground_of(attribute))],
        codes_.background[static_cast<std::size_t>(background_of(attribute))],
        glyph(character_of(wanted))};
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    // Tested for the whole cell before a byte is copied, so no code is cut in two. next_cell stays
    // here for the next call; a buffer too small for one cell yields 0 bytes and no progress.
    if (used + size > out.size()) break;
    for (const std::string_view part : parts) {
      std::memcpy(out.data() + used, part.data(), part.size());
      used += part.size();
    }
  }
  return used;
}

void TerminalRenderer::move(int x, int y, std::string& out) {
  if (x == cursor_x_ && y == cursor_y_) return;
  out += codes_.move(x, y);
  cursor_x_ = x;
  cursor_y_ = y;
}

void TerminalRenderer::set_pen(std::uint8_t attribute, std::string& out) {
  const int foreground = foreground_of(attribute);
  const int background = background_of(attribute);
  const std::uint8_t pen = make_attribute(foreground, background);
  if (pen_ == pen) return;
  bool known = pen_ >= 0;
  // Where bold makes the bright colours, a dark foreground alone would leave bold on. The reset
  // drops the background too, so going from 15 on 1 to 7 on 1 sends both colours again.
  if (known && codes_.bright_by_bold && foreground_of(pen_) >= 8 && foreground < 8) {
    out += codes_.reset_pen;
    known = false;
  }
  if (!known || foreground_of(pen_) != foreground) out += codes_.foreground[foreground];
  if (!known || background_of(pen_) != background) out += codes_.background[background];
  pen_ = pen;
}

}  // namespace kalvent::platform
