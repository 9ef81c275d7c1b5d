// The drawing file reader over arbitrary text and viewports: no crash, no
// hang, a file that ends early is "Input past end of file", and no pixel
// outside the viewport (its frame included) changes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/temp_dir.h"
#include "fuzz_bytes.h"
#include "platform/fatal_error.h"
#include "platform/graphics/graphics_screen.h"
#include "platform/headless.h"
#include "toolkit/rounding.h"
#include "toolkit/vector_drawing.h"

namespace {

using namespace kalvent;

float Edge(fuzzing::FuzzBytes& in, int low, int high) {
  const int whole = in.in_range(low, high);
  return static_cast<float>(whole) + (in.byte() % 4 == 0 ? 0.5f : 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  platform::HeadlessMachine machine = platform::install_headless();
  platform::GraphicsScreen& screen = machine.graphics;
  fuzzing::FuzzBytes in(data, size);
  const float mode = in.byte() % 2 == 0 ? 2.0f : 9.0f;
  const int height = mode == 2 ? 200 : 350;
  screen.set_mode(height);
  screen.filled_box(0, 0, 639, height - 1, 5);
  screen.set_colour(in.byte());
  toolkit::DrawingViewport viewport{Edge(in, -20, 660), Edge(in, -20, 660),
                                    Edge(in, -20, height + 20), Edge(in, -20, height + 20),
                                    static_cast<float>(in.in_range(0, 8)) / 4.0f};
  testing::write_file("D.DRW", in.rest());
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  try {
    toolkit::ShowVectorDrawing("D.DRW", mode, viewport);
  } catch (const platform::FatalError& error) {
    if (error.code() != platform::ErrorCode::kInputPastEnd) {
      std::fprintf(stderr, "%s\n", error.what());
      fuzzing::finding("a drawing failed otherwise than by ending early");
    }
  }
  const int left = toolkit::round_to_whole(viewport.left);
  const int right = toolkit::round_to_whole(viewport.right);
  const int bottom_row = toolkit::round_to_whole(static_cast<float>(height) - viewport.bottom);
  const int top_row = toolkit::round_to_whole(static_cast<float>(height) - viewport.top);
  const int x1 = std::min(left, right), x2 = std::max(left, right);
  const int y1 = std::min(bottom_row, top_row), y2 = std::max(bottom_row, top_row);
  const auto pixels = screen.pixels();
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int x = static_cast<int>(i % platform::kGraphicsWidth);
    const int y = static_cast<int>(i / platform::kGraphicsWidth);
    if ((x < x1 || x > x2 || y < y1 || y > y2) && pixels[i] != before[i]) {
      std::fprintf(stderr, "pixel (%d, %d) outside (%d, %d) to (%d, %d)\n", x, y, x1, y1, x2, y2);
      fuzzing::finding("a pixel outside the viewport changed");
    }
  }
  return 0;
}
