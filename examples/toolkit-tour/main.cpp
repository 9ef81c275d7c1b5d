// The tour's entry: the real terminal, or with --picture no terminal at all:
// the keys come from --keys and the text screen goes to a PNG file when
// they run out.
//   kalvent-tour [TABLE.DBF]
//   kalvent-tour --picture OUT.png --keys KEYS [TABLE.DBF]
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "key_script.h"
#include "tour.h"
#include <kalvent/toolkit.h>

namespace {

using namespace kalvent;

struct Options {
  tour::Places places;
  std::optional<std::filesystem::path> picture;
  std::string keys;
};

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path(".") : program.parent_path();
}

// Installed, kalvent-draw and the drawings stand beside the tour in the
// same prefix; otherwise kalvent-draw is looked for on the PATH.
tour::Places DefaultPlaces() {
  const auto folder = ProgramFolder();
  tour::Places places;
  places.draw_program = std::filesystem::exists(folder / "kalvent-draw")
                            ? (folder / "kalvent-draw").string()
                            : std::string("kalvent-draw");
  const auto installed = folder.parent_path() / "share" / "kalvent" / "drawings";
  places.drawings = std::filesystem::is_directory(installed) ? installed : TOUR_DRAWINGS;
  return places;
}

std::optional<Options> ParseOptions(std::span<const char* const> arguments) {
  Options options{DefaultPlaces(), std::nullopt, {}};
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (argument == "--picture" && has_value) {
      options.picture = arguments[++i];
    } else if (argument == "--keys" && has_value) {
      options.keys = arguments[++i];
    } else if (!argument.starts_with("-") && !options.places.table) {
      options.places.table = std::filesystem::absolute(argument);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int TakePicture(const Options& options) {
  auto keys = tour::ParseKeyScript(options.keys);
  if (!keys) {
    std::cerr << "kalvent-tour: a key name in braces is no key: " << options.keys << '\n';
    return platform::kExitDeclined;
  }
  platform::install_headless();
  auto& machine = platform::machine();
  // Pictures that do not change with the day they are made on.
  machine.set_date(platform::Date{2026, 1, 15});
  machine.install(std::make_unique<tour::ScriptKeyboard>(std::move(*keys)));
  try {
    tour::RunTour(options.places);
  } catch (const tour::ScriptEnd&) {
  }
  platform::write_text_png(machine.screen(), *options.picture);
  return platform::kExitNormal;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options =
      ParseOptions(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  if (!options) {
    std::cerr << "usage: kalvent-tour [--picture OUT.png --keys KEYS] [TABLE.DBF]\n";
    return platform::kExitDeclined;
  }
  // Opening a file makes it when it is missing; the tour only opens tables.
  if (options->places.table && !std::filesystem::is_regular_file(*options->places.table)) {
    std::cerr << "kalvent-tour: no table " << options->places.table->string() << '\n';
    return platform::kExitFatal;
  }
  try {
    if (options->picture) return TakePicture(*options);
    const platform::TerminalMachine terminal;
    tour::RunTour(options->places);
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
