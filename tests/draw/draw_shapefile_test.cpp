/*
 * Checks how kalvent-draw handles ESRI shapefiles, mostly by running the built binary and
 * comparing its exit status, error text and output files. One test converts real lake outlines
 * through a chain of outside tools and holds the pictures against a part count that shapelib takes
 * independently. Another feeds in damaged or unsuitable input, and the last calls DrawingFiles
 * directly to see the menu's order. File names are relative, so each test sets up its
 * ScopedTempDir before touching any.
 */
#include <gtest/gtest.h>
#include <shapefil.h>

#include <filesystem>
#include <regex>
#include <string>

#include "draw/draw_program.h"
#include "run_process.h"
#include "temp_dir.h"
#include <kalvent/platform/png/snapshot.h>

namespace kalvent::draw {
namespace {

namespace fs = std::filesystem;

const fs::path kScripts = fs::path(KALVENT_SOURCE_DIR) / "scripts";
const fs::path kBench = fs::path(KALVENT_SOURCE_DIR) / "bench";
constexpr char kLakesSource[] = "/usr/share/gmt-gshhg/binned_GSHHS_l.nc";

// Takes a regular expression, not plain text, so metacharacters in `what` need escaping; matches
// don't overlap.
long count_of(const std::string& text, const std::string& what) {
  const std::regex pattern(what);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                       std::sregex_iterator());
}

// Parts of every record, as shapelib reads them.
long parts_of(const std::string& name) {
  SHPHandle file = SHPOpen(name.c_str(), "rb");
  // A failed open gives -1, which the caller's lower bound on the count rejects.
  if (file == nullptr) return -1;
  long parts = 0;
  for (int i = 0; i < file->nRecords; ++i) {
    SHPObject* shape = SHPReadObject(file, i);
    // A record may hold several parts: two records of one and three parts add up to 4, not 2.
    parts += shape->nParts;
    SHPDestroyObject(shape);
  }
  SHPClose(file);
  return parts;
}

// Writes a .shp and its .shx from a name without extension, holding one record: a single part with
// three vertices.
void make_polyline_shapefile(const std::string& name) {
  SHPHandle file = SHPCreate(name.c_str(), SHPT_ARC);
  const double x[] = {0, 10, 20};
  const double y[] = {0, 10, 0};
  SHPObject* shape = SHPCreateSimpleObject(SHPT_ARC, 3, x, y, nullptr);
  // Index -1 appends a new record.
  SHPWriteObject(file, -1, shape);
  SHPDestroyObject(shape);
  SHPClose(file);
}

// The lakes of Debian's GSHHG coastlines (gmt-gshhg-low), as a polyline
// shapefile with a geographic .prj: the converter's drawing, then GDAL.
TEST(ShapefileMap, DebiansLakesDrawToPngAndSvgWithAPathPerPart) {
  if (!fs::exists(kLakesSource)) GTEST_SKIP() << "no gmt-gshhg-low";
  testing::ScopedTempDir dir;
  // Order matters: each step reads the file the one before it wrote.
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{(kScripts / "gshhg_to_drawing.py").string(), "--resolution", "l",
                                 "--levels", "2", "lakes.drw"},
        {(kBench / "drawing_to_geojson.py").string(), "lakes.drw", "lakes.geojson"},
        {"/usr/bin/ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", "lakes.shp",
         "lakes.geojson"}}) {
    const auto made = testing::run_process(step);
    ASSERT_EQ(made.status, 0) << step[0] << ": " << made.err;
  }
  const long parts = parts_of("lakes.shp");
  ASSERT_GT(parts, 4000);
  const auto result = testing::run_process(
      {KALVENT_DRAW_BINARY, "--png", "lakes.png", "--svg", "lakes.svg", "lakes.shp"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string svg = testing::read_file("lakes.svg");
  EXPECT_EQ(count_of(svg, "<path "), parts);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  const platform::RgbImage png = platform::read_png_rgb("lakes.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  long lit = 0;
  // Only exact matches with the line colour count, each comparison adding 0 or 1.
  for (const platform::Rgb& pixel : png.pixels) lit += pixel == platform::kPalette[kLineColour];
  EXPECT_GT(lit, 5000);
}

TEST(ShapefileMap, WhatCannotBeDrawnEndsWithItsNameAndNoPicture) {
  testing::ScopedTempDir dir;
  testing::write_file("notes.txt", "shopping list\n");
  make_polyline_shapefile("cut");
  // Eight bytes are one double, here the last vertex's y: the 204-byte file shrinks to 196, while
  // the untouched .shx still gives the record's full length.
  fs::resize_file("cut.shp", fs::file_size("cut.shp") - 8);
  make_polyline_shapefile("alone");
  fs::remove("alone.shx");
  fs::create_directory("folder");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Messages count records from 1. Where "folder" is the output and alone.shp the input, both are
  // unusable, and the output must be the one reported.
  const Case cases[] = {
      {{"--png", "out.png", "notes.txt"},
       "kalvent-draw: Not a drawing file or shapefile: 'notes.txt'\n"},
      {{"--svg", "out.svg", "notes.txt"},
       "kalvent-draw: Not a drawing file or shapefile: 'notes.txt'\n"},
      {{"--png", "out.png", "cut.shp"}, "kalvent-draw: Shapefile damaged: 'cut.shp', record 1\n"},
      {{"--svg", "out.svg", "cut.shp"}, "kalvent-draw: Shapefile damaged: 'cut.shp', record 1\n"},
      {{"--png", "out.png", "alone.shp"},
       "kalvent-draw: Shapefile damaged: 'alone.shp', no .shx index beside it\n"},
      {{"--png", "folder", "alone.shp"}, "kalvent-draw: Is a directory: 'folder'\n"},
      {{"--svg", "folder", "alone.shp"}, "kalvent-draw: Is a directory: 'folder'\n"},
      {{"--png", "out.png", "folder"}, "kalvent-draw: Is a directory: 'folder'\n"},
  };
  // The cases share one directory, so a picture left behind by one would fail the later ones too.
  for (const Case& c : cases) {
    std::vector<std::string> command{KALVENT_DRAW_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const auto result = testing::run_process(command);
    EXPECT_EQ(result.status, 2) << c.arguments.back();
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(fs::exists("out.png"));
    EXPECT_FALSE(fs::exists("out.svg"));
    EXPECT_TRUE(fs::is_empty("folder"));
  }
}

TEST(ShapefileMap, AFoldersMenuListsShapefilesBesideDrawings) {
  testing::ScopedTempDir dir;
  testing::write_file("b.drw", "0,0,1,1,0\n");
  make_polyline_shapefile("a");
  make_polyline_shapefile("C");
  std::vector<std::string> names;
  // The names shown are upper case but sorted as on disk: "C.shp" precedes "a.shp" because 'C' is
  // 0x43 and 'a' 0x61. Sorting the shown names would put A.SHP first. The .shx files must not
  // appear.
  for (const Drawing& file : DrawingFiles(".")) names.push_back(file.shown_name);
  // In host name order, capitals first.
  EXPECT_EQ(names, (std::vector<std::string>{"C.SHP", "A.SHP", "B.DRW"}));
}

}  // namespace
}  // namespace kalvent::draw
