// The screen image loader over arbitrary files, and CaptureRegion and
// PasteRegion over arbitrary corners and arrays: only the cells an image or
// a region covers change, the cursor and the colours never do, and a refused
// call changes nothing.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_bytes.h"
#include "screen_snapshot.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/screen_images.h>

namespace {

using namespace kalvent;
using Memory = fuzzing::ScreenMemory;
using fuzzing::Snapshot;

// Kinds 0 to 7 take four raw bytes as the float's bits, so NaN, infinities and huge values turn up
// too. The other kinds give a number around the screen's range, with a half added when the kind is
// a multiple of 4, to try the rounding: kind 12 and a drawn 3 give 3.5.
float Coordinate(fuzzing::FuzzBytes& in) {
  const std::uint8_t kind = in.byte();
  if (kind < 8) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | in.byte();
    return std::bit_cast<float>(bits);
  }
  return static_cast<float>(in.in_range(-90, 90)) + (kind % 4 == 0 ? 0.5f : 0.0f);
}

// Both edges belong to the rectangle, so left equal to right is one column wide.
struct Rect {
  std::int64_t left, top, right, bottom;
  bool holds(std::int64_t x, std::int64_t y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
};

// A cell takes two bytes, so offset 325 is in cell 162, which is column 2 of row 2.
void ExpectOnly(const Memory& before, const platform::TextScreen& screen, const Rect& rect) {
  for (std::size_t offset = 0; offset < before.size(); ++offset) {
    const auto cell = static_cast<std::int64_t>(offset / 2);
    // 80 columns by 25 rows fill 4000 bytes. Memory past them is never inside, so it must stay as
    // it was even though its cell number could be divided into a row and column as well.
    const bool inside = offset < 4000 && rect.holds(cell % 80, cell / 80);
    if (!inside && screen.memory()[offset] != before[offset])
      fuzzing::finding("a byte outside the region changed");
  }
}

// Entry 0 of the region is left zero and not checked. Entries 1 and 2 hold the distance to the
// opposite corner, and from entry 3 on each cell has a character and an attribute.
void PasteArbitraryRegion(fuzzing::FuzzBytes& in, platform::TextScreen& screen) {
  float x = Coordinate(in);
  float y = Coordinate(in);
  std::vector<std::int16_t> region(1);
  region.push_back(static_cast<std::int16_t>(in.in_range(-81, 81)));
  region.push_back(static_cast<std::int16_t>(in.in_range(-26, 26)));
  // A full screen needs 4000 entries after the first three, so arrays come out both too short and
  // longer than needed.
  const int entries = in.in_range(0, 4200);
  for (int i = 0; i < entries && !in.empty(); ++i)
    region.push_back(static_cast<std::int16_t>(in.byte() << 8 | in.byte()));
  const Memory before = Snapshot(screen);
  // PasteRegion gets x and y as variables it could change, so the expected place is worked out
  // from these copies.
  const float x_given = x, y_given = y;
  try {
    toolkit::PasteRegion(x, y, region);
  } catch (const platform::FatalError& error) {
    if (error.code() != platform::ErrorCode::kIllegalFunctionCall)
      fuzzing::finding("PasteRegion failed otherwise than as an illegal call");
    if (Snapshot(screen) != before) fuzzing::finding("a refused paste changed the screen");
    // Compared as bits, because a NaN corner is unequal to itself and would be reported although
    // nothing touched it.
    if (std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(x_given) ||
        std::bit_cast<std::uint32_t>(y) != std::bit_cast<std::uint32_t>(y_given))
      fuzzing::finding("a refused paste changed the corner");
    return;
  }
  // Corners rounded as every position is; a negative width or height
  // reaches left or up from the corner.
  const std::int64_t left = toolkit::round_to_whole(x_given);
  const std::int64_t top = toolkit::round_to_whole(y_given);
  // With left 10 and a width entry of -3 the columns run from 7 to 10, four of them.
  const Rect rect{std::min(left, left + region[1]), std::min(top, top + region[2]),
                  std::max(left, left + region[1]), std::max(top, top + region[2])};
  if (rect.left < 0 || rect.top < 0 || rect.right > 79 || rect.bottom > 24)
    fuzzing::finding("a paste off the screen was done");
  ExpectOnly(before, screen, rect);
  // The cells are stored row by row from the upper left corner of the sorted rectangle, whatever
  // the signs of width and height. Indexing up to the last cell relies on PasteRegion having
  // refused an array too short for the rectangle.
  std::size_t k = 3;
  for (std::int64_t row = rect.top; row <= rect.bottom; ++row) {
    for (std::int64_t column = rect.left; column <= rect.right; ++column, k += 2) {
      // Only the low byte of each 16-bit entry reaches the screen.
      if (screen.char_at(static_cast<int>(column), static_cast<int>(row)) != (region[k] & 0xFF) ||
          screen.attribute_at(static_cast<int>(column), static_cast<int>(row)) !=
              (region[k + 1] & 0xFF))
        fuzzing::finding("a pasted cell differs from its entry");
    }
  }
}

// A region captured and pasted back where it was changes nothing.
void CaptureAndPasteBack(fuzzing::FuzzBytes& in, platform::TextScreen& screen) {
  float x1 = Coordinate(in), y1 = Coordinate(in), x2 = Coordinate(in), y2 = Coordinate(in);
  std::vector<std::int16_t> region;
  const Memory before = Snapshot(screen);
  try {
    toolkit::CaptureRegion(x1, y1, x2, y2, region);
  } catch (const platform::FatalError& error) {
    if (error.code() != platform::ErrorCode::kIllegalFunctionCall)
      fuzzing::finding("CaptureRegion failed otherwise than as an illegal call");
    return;
  }
  if (Snapshot(screen) != before) fuzzing::finding("a capture changed the screen");
  // Outside the try block on purpose: a region just captured must be accepted at its own corner,
  // so a FatalError here ends the run.
  toolkit::PasteRegion(x1, y1, region);
  if (Snapshot(screen) != before) fuzzing::finding("pasting a capture back changed the screen");
}

void LoadArbitraryImage(fuzzing::FuzzBytes& in, platform::TextScreen& screen) {
  // RestoreScreen takes no file name, so the image has to be written under the name it opens.
  const std::string image = in.rest();
  testing::write_file("TMP.$$$", image);
  const Memory before = Snapshot(screen);
  try {
    toolkit::RestoreScreen();
  } catch (const platform::FatalError& error) {
    if (error.code() != platform::ErrorCode::kInputPastEnd)
      fuzzing::finding("a short image failed otherwise than as input past end");
    if (Snapshot(screen) != before) fuzzing::finding("a refused image changed the screen");
    return;
  }
  // The length is stored low byte first: 0xA0 0x0F gives 160 + 15 * 256 = 4000. Without the casts
  // a signed char of 0x80 or more would spread its sign over the higher bits.
  const std::size_t length =
      static_cast<unsigned char>(image[5]) | static_cast<unsigned char>(image[6]) << 8;
  // The header can claim up to 65535 bytes; what exceeds the screen memory is not loaded.
  const std::size_t loaded = std::min<std::size_t>(length, platform::kScreenMemoryBytes);
  const Memory after = Snapshot(screen);
  const auto* image_bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  // The data follows a header of seven bytes, and screen memory beyond the loaded length keeps its
  // earlier contents.
  if (!std::equal(after.begin(), after.begin() + loaded, image_bytes + 7) ||
      !std::equal(after.begin() + loaded, after.end(), before.begin() + loaded))
    fuzzing::finding("the image loaded otherwise than its header says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  platform::HeadlessMachine machine = platform::install_headless();
  platform::TextScreen& screen = machine.screen;
  // A screen whose every byte differs from its neighbours', so a byte moved
  // anywhere shows.
  for (std::size_t i = 0; i < screen.memory().size(); ++i)
    screen.memory()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  screen.memory_written();
  // Row and column differ, as do the two colours, so an exchange of either pair would show in the
  // check at the end.
  screen.locate(13, 41);
  screen.set_colour(14, 1);
  fuzzing::FuzzBytes in(data, size);
  const int mode = in.byte() % 3;
  if (mode == 0) PasteArbitraryRegion(in, screen);
  if (mode == 1) CaptureAndPasteBack(in, screen);
  if (mode == 2) LoadArbitraryImage(in, screen);
  // Refused calls come here too, since the helpers return normally after catching the error.
  if (screen.row() != 13 || screen.column() != 41 || screen.foreground() != 14 ||
      screen.background() != 1)
    fuzzing::finding("the cursor or the colours changed");
  return 0;
}
