/*
 * Reads the command line and shows one drawing, or a folder's drawings through a menu, on the
 * machine's graphics screen. DrawingFiles fixes the order and the number of files once; the menu
 * items follow that order, so a choice leads straight back to a path. BrowseFolder then alternates
 * between the menu and ViewFile, and each side sets the screen mode and its colour anew because
 * the other has just used the screen.
 */
#include "examples/kalvent-draw/draw_program.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/keys.h"
#include "platform/machine.h"
#include "toolkit/graphic_menu.h"
#include "toolkit/key_input.h"
#include "toolkit/vector_drawing.h"

namespace kalvent::draw {

namespace {

constexpr float kMode = 9;  // 350 rows
constexpr float kMenuColumn = 30;
constexpr float kMenuRow = 4;
// Rows for the title, the gap and the items above the screen's last row.
constexpr std::size_t kMostItems = 25 - 4 - 2;

bool is_drawing(const std::filesystem::path& path) {
  // A file called just ".drw" has an empty extension for std::filesystem, so it does not count as
  // a drawing.
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".drw";
}

void WaitForEnterOrEsc() {
  for (;;) {
    const int key = toolkit::WaitForKey();
    if (key == platform::kKeyEnter || key == platform::kKeyEsc) return;
  }
}

}  // namespace

std::optional<Options> ParseOptions(std::span<const char* const> arguments) {
  Options options;
  bool have_drawing = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Without a value after it, "--png" falls through to the last branch and is refused.
    if (argument == "--png" && i + 1 < arguments.size()) {
      options.png = arguments[++i];
    } else if (!have_drawing && !argument.starts_with("--")) {
      options.drawing = argument;
      have_drawing = true;
    } else {
      // The flag also stands for a valid line: clearing it makes a bad argument after a good
      // drawing, such as a second file name, end in the usage text.
      have_drawing = false;
      break;
    }
  }
  if (!have_drawing) {
    std::fputs("usage: kalvent-draw [--png OUT.png] DRAWING.DRW | FOLDER\n", stderr);
    return std::nullopt;
  }
  return options;
}

std::vector<std::filesystem::path> DrawingFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  // The iterator throws std::filesystem::filesystem_error if the folder cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && is_drawing(entry.path())) files.push_back(entry.path());
  }
  // Directory iteration has no set order. Sorting must come before the cut, so that the files kept
  // are the first by name: of 30 drawings, the first 19 stay.
  std::sort(files.begin(), files.end());
  if (files.size() > kMostItems) files.resize(kMostItems);
  return files;
}

void DrawFile(const std::filesystem::path& file) {
  auto& screen = platform::machine().graphics();
  screen.set_mode(350);
  screen.set_colour(kLineColour);
  toolkit::ShowVectorDrawing(file.string(), kMode);
}

void ViewFile(const std::filesystem::path& file) {
  DrawFile(file);
  WaitForEnterOrEsc();
}

void BrowseFolder(const std::filesystem::path& folder) {
  const std::vector<std::filesystem::path> files = DrawingFiles(folder);
  if (files.empty()) {
    std::fprintf(stderr, "kalvent-draw: no .drw file in %s\n", folder.c_str());
    return;
  }
  // The names are padded to the longest one, which gives all items the same width.
  std::size_t width = 0;
  for (const auto& file : files) width = std::max(width, file.filename().string().size());
  // Element 0 is a filler: the menu counts from 1, and the count passed to it is that of the
  // files, one less than the items.
  std::vector<std::string> items{""};
  for (const auto& file : files) {
    std::string name = file.filename().string();
    name.resize(width, ' ');
    items.push_back(std::move(name));
  }
  auto& screen = platform::machine().graphics();
  // Kept across rounds, so the menu is called again with the number last chosen.
  float choice = 1;
  for (;;) {
    screen.set_mode(350);
    screen.set_colour(kMenuColour);
    toolkit::ChooseFromGraphicMenu("Drawings", items, static_cast<float>(files.size()), kMenuColumn,
                                   kMenuRow, choice);
    if (choice < 1) return;
    // Choice 1 is files[0]; the return above keeps anything below 1 from reaching this index.
    ViewFile(files[static_cast<std::size_t>(choice) - 1]);
  }
}

}  // namespace kalvent::draw
