/*
 * Shows a drawing or shapefile on the machine's graphics screen, offers a folder of them in a
 * menu, or writes one as SVG. Screen mode and colour are state shared through platform::machine(),
 * so each path sets what it needs before drawing. BrowseFolder lists the files once, then
 * alternates between the menu and ViewFile until the menu returns no choice. ParseOptions also
 * acts on that machine, since it sets the code page while it reads the options.
 */
#include "draw/draw_program.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include <kalvent/platform/code_page.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/drawing.h>
#include <kalvent/toolkit/menus.h>

namespace kalvent::draw {

namespace {

// The toolkit calls take this number while set_mode() takes the row count, 350; both mean the same
// screen and have to change together.
constexpr float kMode = 9;  // 350 rows
constexpr float kMenuColumn = 30;
constexpr float kMenuRow = 4;
constexpr std::string_view kMenuTitle = "Drawings";
// The item rows between the title and the screen's last row, the frame's
// edge below them: more drawings than this are shown a page at a time.
constexpr std::size_t kItemsPerPage = 19;

bool is_drawing(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Lower case makes MAP.SHP match as well. The unsigned char parameter matters: tolower() is
  // undefined for a negative char, which a non-ASCII byte can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".drw" || extension == ".shp";
}

void WaitForEnterOrEsc() {
  for (;;) {
    const int key = toolkit::WaitForKey();
    if (key == platform::kKeyEnter || key == platform::kKeyEsc) return;
  }
}

// Items as wide as the widest name, and on pages as wide as the title with
// its "page P of Q", which the menu cuts to the items' width.
std::size_t MenuWidth(const std::vector<Drawing>& files) {
  std::size_t width = 0;
  for (const Drawing& file : files) width = std::max(width, file.shown_name.size());
  if (files.size() > kItemsPerPage) {
    // Rounds up: 38 files make 2 pages and 40 make 3. With 3 pages the width is at least 8 + 10 +
    // 2 = 20, the length of "Drawings page 3 of 3". The digits count twice because P is never
    // longer than Q.
    const std::string pages = std::to_string((files.size() - 1) / kItemsPerPage + 1);
    width =
        std::max(width, kMenuTitle.size() + std::string(" page  of ").size() + 2 * pages.size());
  }
  return width;
}

// --codepage N: the machine's page from here on; another number is no option.
bool SetCodePageOption(std::string_view value) {
  int page = 0;
  const char* end = value.data() + value.size();
  const auto [at, error] = std::from_chars(value.data(), end, page);
  // The whole value has to be digits: "866x" stops before the x and empty text is an error, so
  // both are refused.
  if (error != std::errc() || at != end) return false;
  try {
    platform::set_code_page(page);
  } catch (const platform::FatalError&) {
    return false;
  }
  return true;
}

}  // namespace

const platform::ProgramTexts& Texts() {
  static constexpr platform::ProgramTexts texts{KALVENT_VERSION, kUsage, "", ""};
  return texts;
}

// Usage errors are reported here, so an empty result tells the caller only to stop.
std::optional<Options> ParseOptions(std::span<const char* const> arguments) {
  using Value = platform::OptionSpec::Value;
  static constexpr std::array kSpecs{
      platform::OptionSpec{"png", '\0', Value::kRequired},
      platform::OptionSpec{"png-pixels", '\0', Value::kRequired},
      platform::OptionSpec{"svg", '\0', Value::kRequired},
      platform::OptionSpec{"codepage", '\0', Value::kRequired},
  };
  try {
    const platform::CommandLine line = platform::ParseCommandLine(arguments, kSpecs);
    Options options;
    // Help wins when both are given, and neither needs an operand.
    if (line.help || line.version) {
      options.help = line.help;
      options.version = !line.help;
      return options;
    }
    options.png = line.value("png");
    options.png_pixels = line.value("png-pixels");
    options.svg = line.value("svg");
    // Takes effect at once: the page stays set even if an operand test below then fails.
    if (const auto page = line.value("codepage"); page && !SetCodePageOption(*page)) {
      throw platform::UsageError("--codepage takes a DOS code page: '" + *page + "'");
    }
    if (line.operands.empty()) throw platform::UsageError("missing DRAWING, MAP or FOLDER operand");
    if (line.operands.size() > 1) {
      throw platform::UsageError("extra operand '" + line.operands[1] + "'");
    }
    options.drawing = line.operands[0];
    return options;
  } catch (const platform::UsageError& error) {
    platform::ReportUsageError(Texts(), error.what());
    return std::nullopt;
  }
}

std::vector<Drawing> DrawingFiles(const std::filesystem::path& folder) {
  std::vector<Drawing> files;
  // The listing is in host name order, each name as DIR shows it.
  for (const platform::DirectoryEntry& entry : platform::list_dos_directory(folder)) {
    // Skips hidden files, and folders even when their name ends in .shp.
    if (entry.host_name.starts_with('.') || !entry.is_file) continue;
    if (!is_drawing(entry.host_name)) continue;
    // The file is opened by its host name and listed by its DOS name, since the two can differ.
    files.push_back({folder / entry.host_name, entry.dos_name});
  }
  return files;
}

void DrawFile(const std::filesystem::path& file) {
  // The kind is settled before the screen is touched.
  const toolkit::DrawingFileKind kind = toolkit::KindOfDrawingFile(file.string());
  auto& screen = platform::machine().graphics();
  screen.set_mode(350);
  // Needed on every call, since BrowseFolder sets kMenuColour before each menu.
  screen.set_colour(kLineColour);
  if (kind == toolkit::DrawingFileKind::kShapefile) {
    toolkit::ShowShapefile(file.string(), kMode);
  } else {
    toolkit::ShowVectorDrawing(file.string(), kMode);
  }
}

void WriteSvgFile(const std::filesystem::path& file, const std::filesystem::path& svg) {
  // Refusals come before the work.
  platform::NewFile out(platform::NewFile::HostPath{svg.string()});
  // No screen mode is set for an SVG; the mode and viewport go in as arguments.
  platform::machine().graphics().set_colour(kLineColour);
  toolkit::WriteDrawingSvg(file.string(), kMode, toolkit::WholeScreenViewport(kMode), out);
  // Comes last, so a drawing that throws never reaches the commit.
  out.commit();
}

// Throws for a folder only. A path that cannot be examined passes, and is left to whatever opens
// it.
void RefuseFolder(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    platform::fail(platform::ErrorCode::kIsADirectory, path.string());
  }
}

void ViewFile(const std::filesystem::path& file) {
  DrawFile(file);
  WaitForEnterOrEsc();
}

void BrowseFolder(const std::filesystem::path& folder) {
  const std::vector<Drawing> files = DrawingFiles(folder);
  if (files.empty()) {
    std::fprintf(stderr, "kalvent-draw: no .drw or .shp file in %s\n", folder.c_str());
    return;
  }
  const std::size_t width = MenuWidth(files);
  // The empty first entry makes the items count from 1, as the menu's choice does.
  std::vector<std::string> items{""};
  for (const Drawing& file : files) {
    std::string name = file.shown_name;
    // Only pads: the width is at least that of the longest name, so no name is cut.
    name.resize(width, ' ');
    items.push_back(std::move(name));
  }
  auto& screen = platform::machine().graphics();
  // Lives outside the loop, so each new menu is called with the last choice.
  float choice = 1;
  for (;;) {
    // Set again on each round, because ViewFile leaves its drawing and kLineColour behind.
    screen.set_mode(350);
    screen.set_colour(kMenuColour);
    toolkit::ChooseFromGraphicMenu(kMenuTitle, items, static_cast<float>(files.size()), kMenuColumn,
                                   kMenuRow, choice);
    // Below 1 means nothing was chosen and ends the browsing. Choice 1 is items[1] but files[0],
    // hence the 1 taken off below.
    if (choice < 1) return;
    ViewFile(files[static_cast<std::size_t>(choice) - 1].path);
  }
}

}  // namespace kalvent::draw
