// kalvent-draw: shows a drawing file on the graphics screen, or a graphic
// menu of the drawing files of a folder, or writes the picture as a PNG.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <kalvent/platform/command_line.h>

namespace kalvent::draw {

inline constexpr int kLineColour = 10;  // light green
inline constexpr int kMenuColour = 15;

// The whole of --help, and short enough to follow a usage error.
inline constexpr const char* kUsage =
    "usage: kalvent-draw [OPTION]... DRAWING.DRW | MAP.SHP | FOLDER\n"
    "  Shows the drawing or shapefile, or a menu of the folder's .drw and .shp\n"
    "  files, in a window.\n"
    "  --png OUT.png         writes the picture as the 4:3 monitor showed it, 640x480\n"
    "  --png-pixels OUT.png  writes the graphics screen itself, 640x350\n"
    "  --svg OUT.svg         writes the picture as vector paths, 640x480\n"
    "  --codepage N          draws text in DOS code page N (437, 737-869)\n"
    "  -h, --help            this text; -V, --version: the version\n"
    "Exit status: 0 done, 2 an error.\n";

struct Options {
  std::filesystem::path drawing;  // a file, or a folder of them
  std::optional<std::filesystem::path> png;
  std::optional<std::filesystem::path> png_pixels;
  std::optional<std::filesystem::path> svg;
  bool help = false;
  bool version = false;
};

// The texts --help, --version and a usage error answer with.
const platform::ProgramTexts& Texts();

// The command line read the GNU way (options anywhere, "--", -h, -V); for
// one that does not fit, nullopt and the problem named before the usage on
// standard error. --codepage sets the machine's code page as it is read.
std::optional<Options> ParseOptions(std::span<const char* const> arguments);

struct Drawing {
  std::filesystem::path path;
  std::string shown_name;  // as the DOS listing shows it (8.3, or an alias), code page 437
  bool operator==(const Drawing&) const = default;
};

// The folder's drawing files and shapefiles (".drw" and ".shp" in any case,
// hidden ones left out), in host name order.
std::vector<Drawing> DrawingFiles(const std::filesystem::path& folder);

// The drawing or shapefile, known by its content, shown on the machine's
// graphics screen in 640 x 350.
void DrawFile(const std::filesystem::path& file);

// The same picture as SVG, written as every picture is: staged beside the
// target and renamed over it when whole, the same targets refused before
// the file is read.
void WriteSvgFile(const std::filesystem::path& file, const std::filesystem::path& svg);

// A folder named as a picture to write, or as the file to draw into one, is
// "Is a directory".
void RefuseFolder(const std::filesystem::path& path);

// The drawing until Esc or Enter.
void ViewFile(const std::filesystem::path& file);

// The menu of the folder's drawings, a page at a time when they are more
// than it holds; the chosen one until Esc or Enter, then the menu again,
// until Esc in the menu.
void BrowseFolder(const std::filesystem::path& folder);

}  // namespace kalvent::draw
