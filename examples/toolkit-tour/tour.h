// The toolkit tour: a main menu with one item per routine family, each
// doing the real thing. Esc leads back from every screen; the tour works in
// a scratch folder of its own, so it changes no file but the table it was
// given, and that only when asked to write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kalvent::tour {

struct Places {
  std::optional<std::filesystem::path> table;  // absolute; else a sample is written
  std::filesystem::path drawings;              // a folder of drawing files
  std::string draw_program;                    // kalvent-draw, by path or name
  bool code_page_given = false;                // by --codepage or KALVENT_CODEPAGE
};

void RunTour(const Places& places);

}  // namespace kalvent::tour
