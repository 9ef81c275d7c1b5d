// A scanline fill: whole runs of a row are painted at once and only the run
// starts of the rows above and below wait on an explicit stack, so even the
// whole screen fills without deep recursion.
#include <vector>

#include <kalvent/platform/graphics/screen.h>

namespace kalvent::platform {

void GraphicsScreen::flood_fill(int x, int y, int colour, int border) {
  const auto paint = static_cast<std::uint8_t>(colour & 15);
  const auto stop = static_cast<std::uint8_t>(border & 15);
  const std::size_t w = kGraphicsWidth;
  // Painted pixels are remembered apart, so a paint colour other than the
  // border neither stops the fill nor lets it run forever.
  std::vector<bool> done(pixels_.size(), false);
  auto open = [&](int px, int py) {
    if (!visible(px, py)) return false;
    const std::size_t at = static_cast<std::size_t>(py) * w + px;
    return !done[at] && pixels_[at] != stop;
  };
  struct Seed {
    int x, y;
  };
  std::vector<Seed> seeds{{x, y}};
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    if (!open(seed.x, seed.y)) continue;
    int left = seed.x;
    int right = seed.x;
    while (open(left - 1, seed.y)) --left;
    while (open(right + 1, seed.y)) ++right;
    for (int px = left; px <= right; ++px) {
      const std::size_t at = static_cast<std::size_t>(seed.y) * w + px;
      pixels_[at] = paint;
      done[at] = true;
    }
    for (const int py : {seed.y - 1, seed.y + 1}) {
      bool in_run = false;
      for (int px = left; px <= right; ++px) {
        const bool here = open(px, py);
        if (here && !in_run) seeds.push_back({px, py});
        in_run = here;
      }
    }
  }
  ++version_;
}

}  // namespace kalvent::platform
