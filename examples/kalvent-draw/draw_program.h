// kalvent-draw: shows a drawing file on the graphics screen, or a graphic
// menu of the drawing files of a folder, or writes the picture as a PNG.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvent::draw {

inline constexpr int kLineColour = 10;  // light green
inline constexpr int kMenuColour = 15;

struct Options {
  std::filesystem::path drawing;  // a file, or a folder of them
  std::optional<std::filesystem::path> png;
};

// nullopt (and a usage line on standard error) for a command line that is
// not "kalvent-draw [--png OUT] DRAWING-OR-FOLDER".
std::optional<Options> ParseOptions(std::span<const char* const> arguments);

// The folder's drawing files (".drw" in any case), sorted by name.
std::vector<std::filesystem::path> DrawingFiles(const std::filesystem::path& folder);

// The drawing, shown on the machine's graphics screen in 640 x 350.
void DrawFile(const std::filesystem::path& file);

// The drawing until Esc or Enter.
void ViewFile(const std::filesystem::path& file);

// The menu of the folder's drawings; the chosen one until Esc or Enter,
// then the menu again, until Esc in the menu.
void BrowseFolder(const std::filesystem::path& folder);

}  // namespace kalvent::draw
