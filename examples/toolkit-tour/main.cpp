// The tour's entry: the real terminal, or with --picture no terminal at all:
// the keys come from --keys and the text screen goes to a PNG file when
// they run out.
//   kalvent-tour [--codepage N] [TABLE.DBF]
//   kalvent-tour --picture OUT.png --keys KEYS [--codepage N] [TABLE.DBF]
#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "key_script.h"
#include "tour.h"
#include <kalvent/platform/command_line.h>
#include <kalvent/toolkit.h>

namespace {

using namespace kalvent;

struct Options {
  tour::Places places;
  std::optional<std::filesystem::path> picture;
  std::string keys;
  std::optional<int> code_page;
};

// One of the DOS code pages; another number is no option.
std::optional<int> CodePageOption(std::string_view value) {
  int page = 0;
  const char* end = value.data() + value.size();
  const auto [at, error] = std::from_chars(value.data(), end, page);
  if (error != std::errc() || at != end) return std::nullopt;
  try {
    platform::set_code_page(page);
  } catch (const platform::FatalError&) {
    return std::nullopt;
  }
  return page;
}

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

constexpr std::array kOptionSpecs{
    platform::OptionSpec{"picture", '\0', platform::OptionSpec::Value::kRequired},
    platform::OptionSpec{"keys", '\0', platform::OptionSpec::Value::kRequired},
    platform::OptionSpec{"codepage", '\0', platform::OptionSpec::Value::kRequired},
};

constexpr platform::ProgramTexts kTexts{
    TOUR_VERSION,
    "usage: kalvent-tour [TABLE.DBF]     every family of the toolkit on the terminal\n"
    "       kalvent-tour --picture OUT.png --keys KEYS [TABLE.DBF]\n"
    "                                    the keys played, the last screen as a PNG\n"
    "  --codepage N   the screen in DOS code page N (437, 737-869)\n"
    "  -h, --help     this text; -V, --version: the version\n",
    "kalvent-tour - a tour of the kalvent screen toolkit: boxes, menus, fields,\n"
    "forms, dBASE tables, numbers, dates, screen images and line drawing.\n\n",
    "\nKEYS are characters as typed and key names in braces: {Enter} {Esc} {Up}\n"
    "{Down} {F1} ... Exit status: 0 done, 2 an error.\n",
};

// What the line asks for; throws platform::UsageError naming what does not fit.
Options ReadOptions(const platform::CommandLine& line) {
  Options options;
  options.places = DefaultPlaces();
  if (const auto picture = line.value("picture")) options.picture = *picture;
  if (const auto keys = line.value("keys")) options.keys = *keys;
  if (const auto page = line.value("codepage")) {
    options.code_page = CodePageOption(*page);
    if (!options.code_page)
      throw platform::UsageError("--codepage takes a DOS code page: '" + std::string(*page) + "'");
  }
  if (line.operands.size() > 1) {
    throw platform::UsageError("extra operand '" + line.operands[1] + "'");
  }
  if (!line.operands.empty()) options.places.table = std::filesystem::absolute(line.operands[0]);
  if (!options.picture && line.has("keys")) throw platform::UsageError("--keys needs --picture");
  // The terminal takes KALVENT_CODEPAGE; a picture is drawn without one.
  const char* variable = std::getenv("KALVENT_CODEPAGE");
  options.places.code_page_given =
      options.code_page || (!options.picture && variable != nullptr && *variable != '\0');
  return options;
}

int TakePicture(const Options& options) {
  auto keys = tour::ParseKeyScript(options.keys);
  if (!keys) {
    return platform::ReportUsageError(kTexts, "a key name in braces is no key: " + options.keys);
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
  int status = platform::kExitNormal;
  const auto line =
      platform::ReadCommandLine(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                                kOptionSpecs, kTexts, status);
  if (!line) return status;
  std::optional<Options> options;
  try {
    options = ReadOptions(*line);
  } catch (const platform::UsageError& error) {
    return platform::ReportUsageError(kTexts, error.what());
  }
  // Opening a file makes it when it is missing; the tour only opens tables.
  if (options->places.table && !std::filesystem::is_regular_file(*options->places.table)) {
    // A folder is said to be one; anything else missing or not a file is
    // "File not found".
    const bool folder = std::filesystem::is_directory(*options->places.table);
    platform::write_fatal_report(platform::FatalError(
        folder ? platform::ErrorCode::kIsADirectory : platform::ErrorCode::kFileNotFound,
        line->operands[0]));
    return platform::kExitFatal;
  }
  try {
    if (options->picture) return TakePicture(*options);
    const platform::TerminalMachine terminal;
    // The option before KALVENT_CODEPAGE, which the terminal took.
    if (options->code_page) platform::set_code_page(*options->code_page);
    tour::RunTour(options->places);
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
