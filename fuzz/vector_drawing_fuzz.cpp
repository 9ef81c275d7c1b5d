// The drawing file reader, two ways.
// - Arbitrary text and viewports: no crash, no hang, a file that ends early
//   is "Input past end of file", one with a number text longer than any
//   number may be "Overflow", and no pixel outside the viewport (its frame
//   included) changes.
// - Drawings written here in the file's format (numbers in every notation
//   the reader takes and every separator, items of every kind, counts that
//   are not whole, points far off and past what a float holds): the screen
//   is the viewport cleared and framed, and the segments between the points
//   scaled into it drawn as the line model sets them (line_model.h), cut to
//   the viewport; nothing else changes and the whole screen is the drawing
//   area again.
// - Shapefiles, through ShowShapefile: the .shp and .shx bytes from the
//   input, or files written by shapelib's own writer and then damaged in
//   one of the ways a file comes damaged (cut short, a part index past its
//   points, a record length that lies, no .shx). A damaged file ends with
//   "Shapefile damaged" naming it (and, for a written one, the record it
//   stops at), a file without the file code with "Not a drawing file or
//   shapefile", nothing else; no pixel outside the viewport changes; a
//   written file whole sets the first point of every part, and every
//   point, where the fit puts it. No allocation past the input's size
//   (run-all.sh gives this harness a small -malloc_limit_mb).
#include <shapefil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_bytes.h"
#include "line_model.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/headless.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>

namespace {

using namespace kalvent;

float Edge(fuzzing::FuzzBytes& in, int low, int high) {
  const int whole = in.in_range(low, high);
  return static_cast<float>(whole) + (in.byte() % 4 == 0 ? 0.5f : 0.0f);
}

// The screen in colour 0, and the viewport and a margin around it in 5, so
// that the clearing shows: a whole screen of the colour costs more than all
// else.
void Background(platform::GraphicsScreen& screen, const toolkit::DrawingViewport& viewport,
                int height) {
  const auto h = static_cast<float>(height);
  screen.filled_box(static_cast<int>(std::min(viewport.left, viewport.right)) - 4,
                    static_cast<int>(h - std::max(viewport.bottom, viewport.top)) - 4,
                    static_cast<int>(std::max(viewport.left, viewport.right)) + 4,
                    static_cast<int>(h - std::min(viewport.bottom, viewport.top)) + 4, 5);
}

// A scan of the whole screen, which the coverage counts need not see.
__attribute__((no_sanitize("coverage"))) void ExpectOnlyInside(
    const std::vector<std::uint8_t>& before, const platform::GraphicsScreen& screen, int x1, int y1,
    int x2, int y2) {
  const std::uint8_t* was = before.data();
  const std::uint8_t* is = screen.pixels().data();
  for (std::size_t i = 0; i < before.size(); ++i) {
    const int x = static_cast<int>(i % platform::kGraphicsWidth);
    const int y = static_cast<int>(i / platform::kGraphicsWidth);
    if ((x < x1 || x > x2 || y < y1 || y > y2) && is[i] != was[i]) {
      std::fprintf(stderr, "pixel (%d, %d) outside (%d, %d) to (%d, %d)\n", x, y, x1, y1, x2, y2);
      fuzzing::finding("a pixel outside the viewport changed");
    }
  }
}

// Past this many characters a number text is no value a double tells apart.
constexpr std::size_t kLongestNumber = 1100;

// Whether some item, between commas, blanks and line ends, is longer than
// `longest`.
bool LongestItem(std::string_view text, std::size_t longest) {
  std::size_t run = 0;
  for (const char c : text) {
    run = c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ? 0 : run + 1;
    if (run > longest) return true;
  }
  return false;
}

void ArbitraryText(fuzzing::FuzzBytes& in, platform::GraphicsScreen& screen) {
  const float mode = in.byte() % 2 == 0 ? 2.0f : 9.0f;
  const int height = mode == 2 ? 200 : 350;
  screen.set_mode(height);
  screen.set_colour(in.byte());
  toolkit::DrawingViewport viewport{Edge(in, -20, 660), Edge(in, -20, 660),
                                    Edge(in, -20, height + 20), Edge(in, -20, height + 20),
                                    static_cast<float>(in.in_range(0, 8)) / 4.0f};
  Background(screen, viewport, height);
  const std::string text = in.rest();
  testing::write_file("D.DRW", text);
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  try {
    toolkit::ShowVectorDrawing("D.DRW", mode, viewport);
  } catch (const platform::FatalError& error) {
    if (error.code() == platform::ErrorCode::kOverflow && !LongestItem(text, kLongestNumber)) {
      fuzzing::finding("\"Overflow\" for a file without a number text longer than any number");
    }
    if (error.code() != platform::ErrorCode::kInputPastEnd &&
        error.code() != platform::ErrorCode::kOverflow) {
      std::fprintf(stderr, "%s\n", error.what());
      fuzzing::finding("a drawing failed otherwise than by ending early or by a number too long");
    }
  }
  const int left = toolkit::round_to_whole(viewport.left);
  const int right = toolkit::round_to_whole(viewport.right);
  const int bottom_row = toolkit::round_to_whole(static_cast<float>(height) - viewport.bottom);
  const int top_row = toolkit::round_to_whole(static_cast<float>(height) - viewport.top);
  const int x1 = std::min(left, right), x2 = std::max(left, right);
  const int y1 = std::min(bottom_row, top_row), y2 = std::max(bottom_row, top_row);
  ExpectOnlyInside(before, screen, x1, y1, x2, y2);
}

// A drawing file written number by number, and what it holds.
class DrawingText {
 public:
  explicit DrawingText(fuzzing::FuzzBytes& in) : in_(in) {}

  // A number in one of the notations the reader takes, and one separator.
  void number(double value) {
    char digits[64];
    const int notation = in_.byte() % 8;
    if (value == std::trunc(value) && std::abs(value) < 1e9 && notation < 4) {
      std::snprintf(digits, sizeof digits, "%.0f", value);
    } else {
      std::snprintf(digits, sizeof digits, "%.9g", value);
    }
    std::string text = digits;
    if (notation == 5) std::replace(text.begin(), text.end(), 'e', 'D');
    if (notation == 6 && value >= 0) text.insert(0, "+");
    if (notation == 7) std::replace(text.begin(), text.end(), 'e', 'E');
    text_ += text;
    separator();
  }
  void separator() {
    constexpr const char* kSeparators[] = {",", " ", "\n", ", ", "\r\n", " , ", "\t", ",\n"};
    text_ += kSeparators[in_.byte() % std::size(kSeparators)];
  }
  // The fifth number of an item whose whole lines follow ends its line.
  void number_ending_line(double value) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.9g", value);
    text_ += digits;
    text_ += "\n";
  }
  void raw(std::string_view text) { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  fuzzing::FuzzBytes& in_;
  std::string text_;
};

// Drawing coordinates: near the drawing's extent, far off, or past a float.
float DrawingNumber(fuzzing::FuzzBytes& in, float low, float high) {
  const int kind = in.byte() % 16;
  if (kind < 11) {
    const float t = static_cast<float>(in.in_range(-64, 320)) / 256.0f;
    return low + (high - low) * t;
  }
  if (kind < 13) return static_cast<float>(in.in_range(-1000, 1000)) / 8.0f;
  constexpr float kFar[] = {1e30f, -1e30f, 3e9f, -7e12f, 0x1p60f, 123456789.0f};
  if (kind == 13) return kFar[in.byte() % std::size(kFar)];
  if (kind == 14) return in.byte() % 2 == 0 ? HUGE_VALF : -HUGE_VALF;  // written as 1e39
  return static_cast<float>(in.in_range(-50000, 50000));
}

// The drawing's extent fitted into the viewport's proportions, enlarged
// where the drawing is smaller, then to the aspect; a drawing of no width
// or height is fitted by its other extent, a single point at scale 1.
void Fit(float w1, float h1, float w2, float h2, float aspect, float& sx, float& sy) {
  sx = sy = 1;
  if (w2 == 0 && h2 == 0) return;
  if (w2 == 0 || (h2 != 0 && h2 / w2 > h1 / w1)) {
    w2 = h2 * w1 / h1;
  } else {
    h2 = w2 * h1 / w1;
  }
  if (w2 == 0 || h2 == 0) return;
  if (aspect != 0) {
    if (h2 / w2 > aspect) {
      w2 = h2 / aspect;
    } else {
      h2 = w2 * aspect;
    }
  }
  sx = w1 / w2;
  sy = h1 / h2;
}

void WrittenDrawing(fuzzing::FuzzBytes& in, platform::GraphicsScreen& screen) {
  const float mode = in.byte() % 2 == 0 ? 2.0f : 9.0f;
  const int height = mode == 2 ? 200 : 350;
  const auto h = static_cast<float>(height);
  screen.set_mode(height);
  const int colour = in.byte() % 16;
  screen.set_colour(colour);
  const toolkit::DrawingViewport given{Edge(in, -20, 660), Edge(in, -20, 660),
                                       Edge(in, -20, height + 20), Edge(in, -20, height + 20),
                                       static_cast<float>(in.in_range(0, 8)) / 4.0f};
  Background(screen, given, height);
  // The file: the header, then the items.
  DrawingText file(in);
  float x0 = static_cast<float>(in.in_range(-200, 200));
  const float y0 = static_cast<float>(in.in_range(-200, 200));
  // Extents of none, of some, and past what a float holds (a scale of 0).
  const auto extent = [&](float from) {
    const int kind = in.byte() % 16;
    if (kind == 0) return from;
    if (kind == 1) return from < 0 ? 3e38f : -3e38f;
    return static_cast<float>(in.in_range(-400, 1200)) / 2;
  };
  const float x1 = extent(x0);
  const float y1 = extent(y0);
  if (in.byte() % 16 == 0) x0 = -3e38f;
  const double count = in.in_range(-1, 12) + (in.byte() % 4 == 0 ? 0.5 : 0.0);
  for (const double value : {double{x0}, double{y0}, double{x1}, double{y1}, count}) {
    file.number(value);
  }
  struct Segment {
    float x1, y1, x2, y2;
  };
  std::vector<Segment> segments;
  std::vector<std::pair<float, float>> single_points;
  for (double item = 1; item <= count; item += 1) {
    constexpr double kKinds[] = {1, 4, 1, 4, 1, 3, 20, 21, 7, 0, -1, 2.5, 1.5};
    const double kind = kKinds[in.byte() % std::size(kKinds)];
    const double n = in.in_range(-1, 14) + (in.byte() % 4 == 0 ? 0.5 : 0.0);
    file.number(kind);
    file.number(n);
    file.number(in.in_range(-9, 9));
    file.number(in.in_range(0, 999) / 10.0);
    if (kind == 20) {
      file.number_ending_line(in.in_range(0, 9));
      for (int line = in.in_range(0, 3); line > 0; --line) file.raw(line % 2 ? "abc, 1 2\n" : "\n");
      file.raw(in.byte() % 2 ? "*\n" : "*end of text, 3\r\n");
      continue;
    }
    file.number(in.in_range(0, 9));
    if (kind == 21) continue;  // nothing more
    std::vector<std::pair<float, float>> points;
    for (double j = 1; j <= n; j += 1) {
      const float x = DrawingNumber(in, x0, x1);
      const float y = DrawingNumber(in, y0, y1);
      file.number(std::isinf(x) ? std::copysign(1e39, x) : x);
      file.number(std::isinf(y) ? std::copysign(1e39, y) : y);
      points.push_back({x, y});
    }
    if (kind == 3) {
      // A text item ends at a comma or a line end, blanks and all.
      file.raw(in.byte() % 2 ? "label here, " : "\"quoted, with a comma\"\n");
    }
    if (kind != 1 && kind != 4) continue;
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j == 0) single_points.push_back(points[j]);
      if (j > 0)
        segments.push_back(
            {points[j - 1].first, points[j - 1].second, points[j].first, points[j].second});
    }
  }
  testing::write_file("W.DRW", file.text());
  std::vector<std::uint8_t> base(screen.pixels().begin(), screen.pixels().end());
  try {
    toolkit::ShowVectorDrawing("W.DRW", mode, given);
  } catch (const platform::FatalError& error) {
    std::fprintf(stderr, "%s\n%s\n", error.what(), file.text().c_str());
    fuzzing::finding("a drawing written whole failed");
  }
  if (!(screen.clip() == platform::PixelRect{0, 0, 639, height - 1}))
    fuzzing::finding("the drawing left a clip behind");

  // The model: the viewport between its edges, cleared, framed and drawn in.
  const float left = std::min(given.left, given.right), right = std::max(given.left, given.right);
  const float bottom = std::min(given.bottom, given.top), top = std::max(given.bottom, given.top);
  const std::span<const std::uint8_t> after = screen.pixels();
  fuzzing::PixelModel model(height);
  const float w1 = right - left, h1 = top - bottom;
  if (w1 != 0 && h1 != 0) {
    float sx, sy;
    Fit(w1, h1, x1 - x0, y1 - y0, given.aspect, sx, sy);
    const auto round = [](double v) { return static_cast<std::int64_t>(std::nearbyint(v)); };
    const std::int64_t column1 = round(left), column2 = round(right);
    const std::int64_t row1 = round(h - top), row2 = round(h - bottom);
    const fuzzing::Clip screen_clip{0, 0, 639, height - 1};
    for (std::int64_t y = std::max<std::int64_t>(row1, 0);
         y <= std::min<std::int64_t>(row2, height - 1); ++y) {
      const std::int64_t from = std::max<std::int64_t>(column1, 0),
                         to = std::min<std::int64_t>(column2, 639);
      if (from <= to) std::fill_n(base.data() + y * 640 + from, to - from + 1, 0);
    }
    const auto frame = [&](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
      fuzzing::RasterPixels(ax, ay, bx, by, screen_clip, [&](std::int64_t x, std::int64_t y) {
        base[static_cast<std::size_t>(y * 640 + x)] = 1;
      });
    };
    frame(column1, row1, column2, row1);
    frame(column1, row2, column2, row2);
    frame(column1, row1, column1, row2);
    frame(column2, row1, column2, row2);
    const fuzzing::Clip clip = fuzzing::ClipBetween(column1, row1, column2, row2, height);
    const auto at = [&](float x, float y) {
      return std::pair{(x - x0) * sx + left, h - ((y - y0) * sy + bottom)};
    };
    for (const auto& [x, y] : single_points) {
      const auto [sx_, sy_] = at(x, y);
      // A point that is not a number, or infinite, draws nothing.
      if (!std::isfinite(sx_) || !std::isfinite(sy_)) continue;
      const double px = std::nearbyint(sx_), py = std::nearbyint(sy_);
      if (std::abs(px) < 1e6 && std::abs(py) < 1e6 &&
          clip.holds(static_cast<std::int64_t>(px), static_cast<std::int64_t>(py)))
        model.must(static_cast<std::int64_t>(px), static_cast<std::int64_t>(py));
    }
    for (const Segment& s : segments) {
      const auto [ax, ay] = at(s.x1, s.y1);
      const auto [bx, by] = at(s.x2, s.y2);
      fuzzing::ScreenLine(model, ax, ay, bx, by, clip);
    }
  }
  if (const auto wrong = model.check(base, after, colour & 15)) {
    std::fprintf(stderr, "%s\n--- the file:\n%s\n", wrong->c_str(), file.text().c_str());
    fuzzing::finding("the drawing set other pixels than its model");
  }
}

// The drawing's viewport from the bytes, as both modes above take it.
toolkit::DrawingViewport ViewportFrom(fuzzing::FuzzBytes& in, int height) {
  return {Edge(in, -20, 660), Edge(in, -20, 660), Edge(in, -20, height + 20),
          Edge(in, -20, height + 20), static_cast<float>(in.in_range(0, 8)) / 4.0f};
}

constexpr char kGeographic[] =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";

// No file of an earlier input stays: M.SHP and M.shp would both be there.
void EmptyFolder() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove_all(entry.path());
  }
}

void WriteBytes(const char* name, std::string_view bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The shapefile drawn, and the fatal error it ended with, if any.
std::optional<platform::FatalError> ShowMap(float mode, const toolkit::DrawingViewport& viewport) {
  try {
    toolkit::ShowShapefile("M.SHP", mode, viewport);
  } catch (const platform::FatalError& error) {
    return error;
  }
  return std::nullopt;
}

void ExpectDamaged(const std::optional<platform::FatalError>& error, std::string_view where) {
  const std::string wanted = "Shapefile damaged: 'M.SHP'" + std::string(where);
  if (!error || error->code() != platform::ErrorCode::kShapefileDamaged ||
      (!where.empty() && wanted != error->what())) {
    std::fprintf(stderr, "wanted \"%s\", got \"%s\"\n", wanted.c_str(),
                 error ? error->what() : "no error");
    fuzzing::finding("a damaged shapefile did not end as damaged where it is");
  }
}

void ViewportOnly(const std::vector<std::uint8_t>& before, const platform::GraphicsScreen& screen,
                  const toolkit::DrawingViewport& viewport, int height) {
  const int left = toolkit::round_to_whole(viewport.left);
  const int right = toolkit::round_to_whole(viewport.right);
  const int bottom_row = toolkit::round_to_whole(static_cast<float>(height) - viewport.bottom);
  const int top_row = toolkit::round_to_whole(static_cast<float>(height) - viewport.top);
  ExpectOnlyInside(before, screen, std::min(left, right), std::min(bottom_row, top_row),
                   std::max(left, right), std::max(bottom_row, top_row));
}

// Arbitrary .shp and .shx bytes (the .shx may be missing, a .prj beside
// them may name longitude and latitude).
void ArbitraryShapefile(fuzzing::FuzzBytes& in, platform::GraphicsScreen& screen) {
  const float mode = in.byte() % 2 == 0 ? 2.0f : 9.0f;
  const int height = mode == 2 ? 200 : 350;
  screen.set_mode(height);
  screen.set_colour(in.byte());
  const toolkit::DrawingViewport viewport = ViewportFrom(in, height);
  const int flags = in.byte();
  Background(screen, viewport, height);
  std::string shp = in.text(static_cast<std::size_t>(in.in_range(0, 8191)));
  const std::string shx = in.rest();
  // Most files start as shapefiles, so that the fuzzer reaches the records.
  if ((flags & 1) == 0 && shp.size() >= 4) shp.replace(0, 4, "\0\0\x27\x0a", 4);
  EmptyFolder();
  WriteBytes("M.SHP", shp);
  if ((flags & 2) == 0) WriteBytes("M.SHX", shx);
  if ((flags & 4) != 0) WriteBytes("M.PRJ", kGeographic);
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  const std::optional<platform::FatalError> error = ShowMap(mode, viewport);
  const bool coded = shp.size() >= 4 && shp.compare(0, 4, std::string("\0\0\x27\x0a", 4)) == 0;
  if (!coded) {
    if (!error || error->code() != platform::ErrorCode::kNotADrawing)
      fuzzing::finding("a file without the file code was not refused as no shapefile");
  } else if (error) {
    ExpectDamaged(error, "");
  }
  ViewportOnly(before, screen, viewport, height);
}

constexpr int kShapeTypes[] = {
    SHPT_POINT,    SHPT_ARC,    SHPT_POLYGON, SHPT_MULTIPOINT, SHPT_POINTZ,      SHPT_ARCZ,
    SHPT_POLYGONZ, SHPT_POINTM, SHPT_ARCM,    SHPT_POLYGONM,   SHPT_MULTIPOINTZ, SHPT_MULTIPOINTM,
};

bool IsPoints(int type) {
  return type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM ||
         type == SHPT_MULTIPOINT || type == SHPT_MULTIPOINTZ || type == SHPT_MULTIPOINTM;
}

double MapNumber(fuzzing::FuzzBytes& in) {
  const int kind = in.byte() % 16;
  if (kind < 13) return in.in_range(-1000, 1000) / 4.0;
  constexpr double kFar[] = {1e9, -3e12, 1e15, -1e18};
  return kFar[in.byte() % std::size(kFar)];
}

// Bytes of a file changed in place.
void Patch(const char* name, std::int64_t offset, std::uint32_t big_endian) {
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  const char bytes[] = {static_cast<char>(big_endian >> 24), static_cast<char>(big_endian >> 16),
                        static_cast<char>(big_endian >> 8), static_cast<char>(big_endian)};
  file.write(bytes, 4);
}

void PatchLittle(const char* name, std::int64_t offset, std::uint32_t value) {
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  const char bytes[] = {static_cast<char>(value), static_cast<char>(value >> 8),
                        static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  file.write(bytes, 4);
}

// A shapefile of every kind written by shapelib, whole or damaged.
void WrittenShapefile(fuzzing::FuzzBytes& in, platform::GraphicsScreen& screen) {
  const float mode = in.byte() % 2 == 0 ? 2.0f : 9.0f;
  const int height = mode == 2 ? 200 : 350;
  const auto h = static_cast<float>(height);
  screen.set_mode(height);
  const int colour = in.byte() % 16;
  screen.set_colour(colour);
  const toolkit::DrawingViewport viewport = ViewportFrom(in, height);
  Background(screen, viewport, height);
  const int damage = in.byte() % 8;
  const int type = kShapeTypes[in.byte() % std::size(kShapeTypes)];
  const bool geographic = in.byte() % 2 == 0;
  const bool single = type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM;
  EmptyFolder();
  std::vector<std::vector<std::vector<std::array<double, 2>>>> shapes;
  SHPHandle out = SHPCreate("M", type);
  if (out == nullptr) fuzzing::finding("shapelib cannot write here");
  for (int record = in.in_range(1, 6); record > 0; --record) {
    auto& shape = shapes.emplace_back();
    std::vector<int> starts;
    std::vector<double> x, y, zm;
    const int parts = single || IsPoints(type) ? 1 : in.in_range(1, 3);
    for (int part = 0; part < parts; ++part) {
      auto& points = shape.emplace_back();
      starts.push_back(static_cast<int>(x.size()));
      for (int n = single ? 1 : in.in_range(1, 6); n > 0; --n) {
        points.push_back({MapNumber(in), MapNumber(in)});
        x.push_back(points.back()[0]);
        y.push_back(points.back()[1]);
        zm.push_back(in.byte());
      }
    }
    SHPObject* object = SHPCreateObject(
        type, -1, IsPoints(type) ? 0 : parts, IsPoints(type) ? nullptr : starts.data(), nullptr,
        static_cast<int>(x.size()), x.data(), y.data(), zm.data(), zm.data());
    SHPWriteObject(out, -1, object);
    SHPDestroyObject(object);
  }
  SHPClose(out);
  if (geographic) WriteBytes("M.PRJ", kGeographic);

  // Where the records lie and the box, as shapelib wrote them.
  SHPHandle written = SHPOpen("M", "rb");
  if (written == nullptr) fuzzing::finding("shapelib cannot read its own file");
  std::vector<std::int64_t> offsets, sizes;
  for (int i = 0; i < written->nRecords; ++i) {
    offsets.push_back(written->panRecOffset[i]);
    sizes.push_back(written->panRecSize[i]);
  }
  const double x0 = written->adBoundsMin[0], y0 = written->adBoundsMin[1];
  const double x1 = written->adBoundsMax[0], y1 = written->adBoundsMax[1];
  SHPClose(written);
  const auto records = static_cast<int>(offsets.size());
  const std::int64_t length = offsets.back() + 8 + sizes.back();

  std::string where;
  if (damage == 4) {
    // Cut inside some record: the first that reaches past the cut is named.
    const std::int64_t cut = 100 + in.in_range(0, static_cast<int>(length) - 101);
    std::filesystem::resize_file("M.shp", static_cast<std::uintmax_t>(cut));
    int first = 0;
    while (offsets[first] + 8 + sizes[first] <= cut) ++first;
    where = ", record " + std::to_string(first + 1);
  } else if (damage == 5 && !IsPoints(type)) {
    const int record = in.in_range(0, records - 1);
    std::int64_t points = 0;
    for (const auto& part : shapes[static_cast<std::size_t>(record)]) points += part.size();
    PatchLittle("M.shp", offsets[record] + 8 + 44,
                static_cast<std::uint32_t>(points + in.in_range(1, 1000)));
    where = ", record " + std::to_string(record + 1);
  } else if (damage == 6) {
    const int record = in.in_range(0, records - 1);
    const std::int64_t words = sizes[record] / 2 + in.in_range(1, 4000) * (in.byte() % 2 ? 1 : -1);
    Patch("M.shp", offsets[record] + 4, static_cast<std::uint32_t>(words));
    where = ", record " + std::to_string(record + 1);
  } else if (damage == 7) {
    std::filesystem::remove("M.shx");
    where = ", no .shx index beside it";
  }
  const std::vector<std::uint8_t> before(screen.pixels().begin(), screen.pixels().end());
  const std::optional<platform::FatalError> error = ShowMap(mode, viewport);
  ViewportOnly(before, screen, viewport, height);
  // A viewport without area draws nothing and, as for a drawing file, reads
  // no record: only what opening the file finds can end it then.
  const bool no_area = viewport.left == viewport.right || viewport.bottom == viewport.top;
  if (!where.empty() && !(no_area && damage != 7 && !error)) {
    ExpectDamaged(error, where);
    return;
  }
  if (!where.empty()) return;
  if (error) {
    std::fprintf(stderr, "%s\n", error->what());
    fuzzing::finding("a shapefile written whole failed");
  }
  if (!(screen.clip() == platform::PixelRect{0, 0, 639, height - 1}))
    fuzzing::finding("the shapefile left a clip behind");

  // Each first point of a part, and each point, where the fit puts it.
  const float left = std::min(viewport.left, viewport.right);
  const float right = std::max(viewport.left, viewport.right);
  const float bottom = std::min(viewport.bottom, viewport.top);
  const float top = std::max(viewport.bottom, viewport.top);
  const float w1 = right - left, h1 = top - bottom;
  if (w1 == 0 || h1 == 0) return;
  const double x_factor = geographic ? std::cos((y0 + y1) / 2 * std::numbers::pi / 180) : 1.0;
  float sx, sy;
  Fit(w1, h1, static_cast<float>((x1 - x0) * x_factor), static_cast<float>(y1 - y0),
      viewport.aspect, sx, sy);
  const int column1 = toolkit::round_to_whole(left), column2 = toolkit::round_to_whole(right);
  const int row1 = toolkit::round_to_whole(h - top), row2 = toolkit::round_to_whole(h - bottom);
  for (const auto& shape : shapes) {
    for (const auto& part : shape) {
      for (std::size_t i = 0; i < (IsPoints(type) ? part.size() : 1); ++i) {
        const double px = (part[i][0] - x0) * x_factor * sx + left;
        const double py = h - ((part[i][1] - y0) * sy + bottom);
        if (!std::isfinite(px) || !std::isfinite(py) || std::abs(px) > 1e6 || std::abs(py) > 1e6)
          continue;
        const int x = toolkit::round_to_whole(px), y = toolkit::round_to_whole(py);
        if (x < std::max(column1, 0) || x > std::min(column2, 639) || y < std::max(row1, 0) ||
            y > std::min(row2, height - 1))
          continue;
        if (screen.pixel(x, y) != colour) {
          std::fprintf(stderr, "type %d: (%g, %g) at (%d, %d) is %d, not %d\n", type, part[i][0],
                       part[i][1], x, y, screen.pixel(x, y), colour);
          fuzzing::finding("a point of a shapefile is not where the fit puts it");
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  platform::HeadlessMachine machine = platform::install_headless();
  if (size > 0 && data[0] >= 0x80) {
    fuzzing::FuzzBytes in(data + 1, size - 1);
    WrittenDrawing(in, machine.graphics);
  } else if (size > 0 && data[0] >= 0x40) {
    // 0x40 to 0x7F: shapefiles, written ones when the lowest bit is set.
    fuzzing::FuzzBytes in(data + 1, size - 1);
    if (data[0] & 1) {
      WrittenShapefile(in, machine.graphics);
    } else {
      ArbitraryShapefile(in, machine.graphics);
    }
  } else {
    fuzzing::FuzzBytes in(data, size);
    ArbitraryText(in, machine.graphics);
  }
  return 0;
}
