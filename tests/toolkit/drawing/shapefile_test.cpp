/*
 * Checks how shapefiles are recognised, drawn, exported as SVG and refused when damaged. Each test
 * writes its own input, through shapelib or as raw bytes, and then runs the toolkit on it. The
 * central check draws the same coordinates once as a drawing file and once as a shapefile, and
 * wants identical lit pixels, so the drawing file path serves as the reference. The remaining
 * tests measure a projected circle in a PNG, compare pictures under different .prj files, or
 * overwrite chosen bytes and compare the error text.
 */
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "graphics_pixels.h"
#include "temp_dir.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/png/snapshot.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {
namespace {

using testing::lit_pixels;

// The test shapes drawn through this viewport have coordinates from 0 to 100 on both axes.
constexpr DrawingViewport kUnitViewport{0, 100, 0, 100, 1};
// Used alone this makes a .prj geographic; nested inside a PROJCS it must not, which
// OnlyATopLevelGeogcsIsGeographic relies on.
constexpr char kGeographic[] =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";

using Part = std::vector<std::array<double, 2>>;
using Shape = std::vector<Part>;

// A shapefile of the shapes through shapelib's own writer.
void WriteShapefile(const std::string& name, int type, const std::vector<Shape>& shapes) {
  // shapelib makes both the .shp and the .shx from this base name. ASSERT_NE below leaves just
  // this helper, so after a failed create the calling test carries on without its file.
  SHPHandle file = SHPCreate(name.c_str(), type);
  ASSERT_NE(file, nullptr);
  for (const Shape& shape : shapes) {
    std::vector<int> starts;
    std::vector<double> x, y, z, m;
    for (const Part& part : shape) {
      // A part starts at the number of points gathered so far: parts of 5, 5 and 3 points give 0,
      // 5 and 10.
      starts.push_back(static_cast<int>(x.size()));
      for (const auto& [px, py] : part) {
        x.push_back(px);
        y.push_back(py);
        // Z and M get constants unlike the test coordinates, so a reader that took one of them for
        // x or y would draw a different picture.
        z.push_back(7);
        m.push_back(9);
      }
    }
    // The object copies the arrays, so they may go out of scope, but it must be destroyed here.
    // The -1 passed to SHPWriteObject appends the shape as a new record.
    SHPObject* object =
        SHPCreateObject(type, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                        static_cast<int>(x.size()), x.data(), y.data(), z.data(), m.data());
    SHPWriteObject(file, -1, object);
    SHPDestroyObject(object);
  }
  SHPClose(file);
}

// The same lines as a drawing file: a kind-1 item per part, or per point.
std::string AsDrawing(bool points, const std::vector<Shape>& shapes) {
  // The box starts inside out, so the first point sets all four sides. With no points at all these
  // extremes would end up in the header.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  std::string items;
  int count = 0;
  for (const Shape& shape : shapes) {
    for (const Part& part : shape) {
      for (std::size_t i = 0; i < part.size(); ++i) {
        x0 = std::min(x0, part[i][0]);
        y0 = std::min(y0, part[i][1]);
        x1 = std::max(x1, part[i][0]);
        y1 = std::max(y1, part[i][1]);
        // An item header precedes its points. A line of three points gives "1,3,0,0,0" and three
        // coordinate rows; in point mode each point gets a "1,1,0,0,0" of its own.
        if (points || i == 0) {
          items += "1," + std::to_string(points ? 1 : part.size()) + ",0,0,0\n";
          ++count;
        }
        items += std::to_string(part[i][0]) + "," + std::to_string(part[i][1]) + "\n";
      }
    }
  }
  // The box and item count come first in the file but are known last, so the items are gathered
  // separately and appended here.
  return std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
         std::to_string(y1) + "," + std::to_string(count) + "\n" + items;
}

// The screen member refers into machine, so it has to be declared after it.
class ShapefileTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir folder;
  platform::HeadlessMachine machine = platform::install_headless();
  platform::GraphicsScreen& screen = machine.graphics;

  // Leaves the picture on the screen as well as returning its pixels, so a caller can still read
  // colours or take a snapshot of what was shown last.
  std::set<testing::Point> shown(auto&& show) {
    screen.set_mode(350);
    screen.set_colour(10);
    show();
    return lit_pixels(screen);
  }
};

const std::vector<Shape> kLines = {
    {{{0, 0}, {100, 20}, {40, 90}}},
    // Several parts, the outer ring and a hole, and a ring left open.
    {{{10, 10}, {90, 10}, {90, 60}, {10, 60}, {10, 10}},
     {{30, 30}, {30, 50}, {70, 50}, {70, 30}, {30, 30}},
     {{20, 70}, {80, 70}, {80, 100}}},
};
const std::vector<Shape> kPoints = {{{{5, 5}}}, {{{50, 50}, {95, 5}, {0, 100}}}};

TEST_F(ShapefileTest, EveryShapeTypeDrawsItsPartsAsADrawingsLines) {
  struct Case {
    int type;
    bool points;
  };
  const Case cases[] = {
      {SHPT_ARC, false},   {SHPT_POLYGON, false},    {SHPT_ARCZ, false},  {SHPT_POLYGONZ, false},
      {SHPT_ARCM, false},  {SHPT_POLYGONM, false},   {SHPT_POINT, true},  {SHPT_MULTIPOINT, true},
      {SHPT_POINTZ, true}, {SHPT_MULTIPOINTZ, true}, {SHPT_POINTM, true}, {SHPT_MULTIPOINTM, true},
  };
  for (const Case& c : cases) {
    std::vector<Shape> shapes = c.points ? kPoints : kLines;
    // A point shape holds one point.
    if (c.type == SHPT_POINT || c.type == SHPT_POINTZ || c.type == SHPT_POINTM) {
      // The same four positions as kPoints, one to a shape.
      shapes = {{{{5, 5}}}, {{{50, 50}}}, {{{95, 5}}}, {{{0, 100}}}};
    }
    WriteShapefile("map", c.type, shapes);
    testing::write_file("MAP.DRW", AsDrawing(c.points, shapes));
    const auto drawing = shown([] { ShowVectorDrawing("MAP.DRW", 9, kUnitViewport); });
    // The shapefile is shown second because the colour count below reads the screen, which holds
    // the latest picture.
    const auto map = shown([] { ShowShapefile("map.shp", 9, kUnitViewport); });
    EXPECT_EQ(map, drawing) << "type " << c.type;
    const auto in_colour = std::count_if(map.begin(), map.end(), [&](const testing::Point& p) {
      return screen.pixel(p.first, p.second) == 10;
    });
    // A floor on the pixels in colour 10, since two blank pictures would also compare equal.
    EXPECT_GE(in_colour, c.points ? 2 : 200) << "type " << c.type;
    // The file was written as map.shp, so on a case-sensitive file system this also needs a lookup
    // that ignores case.
    EXPECT_EQ(KindOfDrawingFile("MAP.SHP"), DrawingFileKind::kShapefile);
    EXPECT_EQ(KindOfDrawingFile("MAP.DRW"), DrawingFileKind::kDrawing);
  }
}

// A file is known by its content: a shapefile under another name is drawn.
TEST_F(ShapefileTest, AShapefileUnderAnyNameIsOne) {
  WriteShapefile("map", SHPT_ARC, kLines);
  std::filesystem::rename("map.shp", "map.drw");
  // The index keeps the stem but changes case, and must still be found beside a main file that no
  // longer ends in .shp.
  std::filesystem::rename("map.shx", "MAP.SHX");
  EXPECT_EQ(KindOfDrawingFile("map.drw"), DrawingFileKind::kShapefile);
  EXPECT_GT(shown([] { ShowShapefile("MAP.DRW", 9); }).size(), 2000u);
}

// At 60 degrees north a degree of longitude is half a degree of latitude.
TEST_F(ShapefileTest, AGeographicPrjKeepsCirclesRoundAtTheMiddleLatitude) {
  // Centre (10, 60), radius 5 in latitude. Dividing by cos 60° = 0.5 makes the radius 10 in
  // longitude, so the ring spans 20 by 10 degrees: ratio 2 drawn as it stands, 1 once longitudes
  // are halved. Step 72 repeats the first point to close the ring.
  Part circle;
  for (int i = 0; i <= 72; ++i) {
    const double a = i * 2 * std::numbers::pi / 72;
    circle.push_back(
        {10 + 5 * std::cos(a) / std::cos(60 * std::numbers::pi / 180), 60 + 5 * std::sin(a)});
  }
  for (const bool geographic : {true, false}) {
    WriteShapefile("circle", SHPT_POLYGON, {{circle}});
    // The geographic pass runs first and leaves its .prj behind; without this the second pass
    // would be geographic too.
    std::filesystem::remove("circle.prj");
    if (geographic) testing::write_file("circle.prj", kGeographic);
    shown([] { ShowShapefile("circle.shp", 9); });
    // Measured on the PNG because the 640 by 350 screen pixels are not square on a 4:3 picture.
    platform::write_png_snapshot(screen, "circle.png");
    const platform::RgbImage png = platform::read_png_rgb("circle.png");
    int left = 640, right = -1, top = 480, bottom = -1;
    // Two pixels are skipped along each side, where anything in colour 10 would stretch the
    // measured extents.
    for (int y = 2; y < png.height - 2; ++y) {
      for (int x = 2; x < png.width - 2; ++x) {
        if (png.pixels[static_cast<std::size_t>(y) * png.width + x] == platform::kPalette[10]) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    // Both bounds are lit pixels, hence the added 1.
    const double width = right - left + 1;
    const double height = bottom - top + 1;
    if (geographic) {
      EXPECT_NEAR(width / height, 1.0, 0.02) << width << " x " << height;
    } else {
      EXPECT_NEAR(width / height, 2.0, 0.04) << width << " x " << height;
    }
  }
}

TEST_F(ShapefileTest, OnlyATopLevelGeogcsIsGeographic) {
  // 40 degrees wide and 20 high around latitude 60, so halving the longitudes visibly changes its
  // shape.
  const Part box{{0, 50}, {40, 50}, {40, 70}, {0, 70}, {0, 50}};
  WriteShapefile("box", SHPT_POLYGON, {{box}});
  const auto plain = shown([] { ShowShapefile("box.shp", 9); });
  testing::write_file("box.prj", std::string("PROJCS[\"UTM\",") + kGeographic + "]");
  EXPECT_EQ(shown([] { ShowShapefile("box.shp", 9); }), plain);
  testing::write_file("BOX.PRJ", kGeographic);
  // Leaves BOX.PRJ as the projection to find, whatever its case.
  std::filesystem::remove("box.prj");
  EXPECT_NE(shown([] { ShowShapefile("box.shp", 9); }), plain);
}

// Bytes of a file changed in place.
void Patch(const std::string& name, long offset, std::string_view bytes) {
  // Opening for input and output together keeps the existing bytes; output alone would empty the
  // file. The file must already exist.
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Shapefile headers and index entries store lengths high byte first, counted in 16-bit words: 2000
// becomes 00 00 07 D0 and claims 4000 bytes.
std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

TEST_F(ShapefileTest, DamagedFilesAreNamedWithTheirRecordAndDrawNoFurther) {
  // Three polylines of 2 points, records of 8 + 80 bytes from byte 100: the
  // shape type, box, part and point counts, one part start, two points.
  const std::vector<Shape> shapes = {
      {{{0, 0}, {100, 100}}}, {{{0, 100}, {100, 0}}}, {{{50, 0}, {50, 100}}}};
  // Start of record 2's header; its content begins 8 bytes later.
  constexpr long kSecond = 100 + 88;
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string message;
  };
  // Cutting at 316 bytes leaves 40 of record 3's 88. The part start lies 44 bytes into the content
  // (4 type, 32 box, 4 and 4 counts), and 5 is past its 2 points. The .shx has a 100-byte header,
  // then 8 bytes per record, offset before length, so byte 112 is record 2's length. Byte 24 holds
  // the index file's own length; inflated, it promises more than three records, and the fourth is
  // the first one not there.
  const Case cases[] = {
      {"record past the end", [] { std::filesystem::resize_file("map.shp", 100 + 88 + 88 + 40); },
       "Shapefile damaged: 'map.shp', record 3"},
      {"part index past its points",
       [] { Patch("map.shp", kSecond + 8 + 44, std::string("\x05\0\0\0", 4)); },
       "Shapefile damaged: 'map.shp', record 2"},
      {"record length that lies", [] { Patch("map.shp", kSecond + 4, BigEndian(2000)); },
       "Shapefile damaged: 'map.shp', record 2"},
      {"index length that lies", [] { Patch("map.shx", 100 + 8 + 4, BigEndian(2000)); },
       "Shapefile damaged: 'map.shp', record 2"},
      {"index longer than its file", [] { Patch("map.shx", 24, BigEndian(0x7FFFFFFF)); },
       "Shapefile damaged: 'map.shp', record 4"},
      {"missing index", [] { std::filesystem::remove("map.shx"); },
       "Shapefile damaged: 'map.shp', no .shx index beside it"},
      {"header cut short", [] { std::filesystem::resize_file("map.shp", 60); },
       "Shapefile damaged: 'map.shp', its header is cut short"},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, which undoes the previous damage and restores a removed index.
    WriteShapefile("map", SHPT_ARC, shapes);
    c.damage();
    const platform::FatalError error =
        testing::fatal_error_of([] { ShowShapefile("map.shp", 9, kUnitViewport); });
    EXPECT_EQ(error.code(), platform::ErrorCode::kShapefileDamaged) << c.what;
    EXPECT_STREQ(error.what(), c.message.c_str()) << c.what;
  }
}

TEST_F(ShapefileTest, AFileThatIsNeitherIsNamedWithWhatItIsNot) {
  // The three-byte string needs its explicit length because it begins with zero bytes, as a
  // shapefile does. "12 apples" begins with a number, as a drawing file does, but no comma
  // follows.
  for (const std::string& bytes : {std::string("<html>\n"), std::string(), std::string("\0\0\1", 3),
                                   std::string("12 apples\n")}) {
    testing::write_file("thing.bin", bytes);
    const platform::FatalError error =
        testing::fatal_error_of([] { KindOfDrawingFile("thing.bin"); });
    EXPECT_STREQ(error.what(), "Not a drawing file or shapefile: 'thing.bin'");
    // ShowShapefile has to reject the content itself, without KindOfDrawingFile being called
    // first.
    EXPECT_EQ(testing::fatal_error_of([] { ShowShapefile("thing.bin", 9); }).code(),
              platform::ErrorCode::kNotADrawing);
  }
}

// The SVG holds the picture as paths: one per part, a circle per point.
TEST_F(ShapefileTest, TheSvgHasAPathPerPartAndACirclePerPoint) {
  // Collects the output in memory. Overriding one write would hide the base class's other
  // overloads, so the using declaration brings them back.
  struct Sink final : platform::ByteSink {
    using ByteSink::write;
    void write(std::span<const char> bytes) override { text.append(bytes.data(), bytes.size()); }
    std::string text;
  };
  // The text to count is a regular expression, so special characters in it would need escaping.
  const auto count = [](const std::string& text, const std::string& what) {
    const std::regex pattern(what);
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                         std::sregex_iterator());
  };
  WriteShapefile("lines", SHPT_POLYGON, kLines);
  WriteShapefile("points", SHPT_MULTIPOINT, kPoints);
  screen.set_colour(10);
  Sink lines, points;
  WriteDrawingSvg("lines.shp", 9, WholeScreenViewport(9), lines);
  WriteDrawingSvg("points.shp", 9, WholeScreenViewport(9), points);
  // One path for the first shape and three for the second, whose hole and open ring count as parts
  // of their own.
  EXPECT_EQ(count(lines.text, "<path "), 4);
  EXPECT_EQ(count(lines.text, "<circle "), 0);
  EXPECT_EQ(count(points.text, "<circle "), 4);
  // One occurrence for four circles: the colour is not repeated on each of them.
  EXPECT_EQ(count(points.text, "stroke=\"#55ff55\""), 1);  // the screen's colour 10
  EXPECT_NE(lines.text.find("viewBox=\"0 0 640 480\""), std::string::npos);
  EXPECT_TRUE(lines.text.ends_with("</svg>\n"));
  // Drawing files come out the same way, by their content.
  testing::write_file("MAP.DRW", AsDrawing(false, kLines));
  Sink drawing;
  WriteDrawingSvg("MAP.DRW", 9, WholeScreenViewport(9), drawing);
  // Equal to the byte, so nothing in the SVG may depend on the source file's name or kind.
  EXPECT_EQ(drawing.text, lines.text);
}

}  // namespace
}  // namespace kalvent::toolkit
