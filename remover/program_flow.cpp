#include "remover/program_flow.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "remover/name_pages.h"
#include "remover/strip_tags.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/colours.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::remover {

namespace {

using platform::kBlack;
using platform::kLightGrey;

constexpr std::string_view kByline = "By Kalvent Authors ";   // 19 characters
constexpr std::string_view kContact = "<kalvent@localhost>";  // 19 characters
static_assert(kByline.size() == 19 && kContact.size() == 19);

constexpr int kBoxInside = 60;

// A box line of 62 characters: a corner or side, 60 of the fill, another.
std::string box_line(char left, char fill, char right) {
  return left + std::string(kBoxInside, fill) + right;
}

const std::string kBoxTop = box_line(toolkit::kTopLeft, toolkit::kHorizontal, toolkit::kTopRight);
const std::string kBoxMiddle = box_line(toolkit::kVertical, ' ', toolkit::kVertical);
const std::string kBoxBottom =
    box_line(toolkit::kBottomLeft, toolkit::kHorizontal, toolkit::kBottomRight);

void WriteBanner(platform::TextScreen& screen) {
  screen.write_line(kBoxTop);
  screen.write(ColourSwitch(kLightGrey, kBlack) + std::string{toolkit::kVertical, ' '});
  screen.write(ColourSwitch(platform::kYellow, kBlack) + "Kalvent 1.1 - ");
  screen.write(ColourSwitch(platform::kLightCyan, kBlack) +
               "Netscape Spesific Link Date Info Remover");
  screen.write_line(ColourSwitch(kLightGrey, kBlack) + std::string(5, ' ') + toolkit::kVertical);
  screen.write(ColourSwitch(kLightGrey, kBlack) + std::string{toolkit::kVertical, ' '});
  screen.write(ColourSwitch(platform::kLightRed, kBlack) + "971017, ");
  screen.write(ColourSwitch(platform::kLightMagenta, kBlack) + std::string(kByline));
  screen.write(ColourSwitch(platform::kLightRed, kBlack) + std::string(kContact));
  screen.write_line(ColourSwitch(kLightGrey, kBlack) + std::string(13, ' ') + toolkit::kVertical);
  screen.write_line(kBoxBottom);
}

void WriteNameBox(platform::TextScreen& screen, std::string_view input_name) {
  screen.locate_row(5);
  screen.write_line(kBoxTop);
  for (int row = 6; row <= 10; ++row) screen.write_line(kBoxMiddle);
  screen.write_line(kBoxBottom);
  screen.locate(6, 3);
  screen.write_line("Input File :" + std::string(input_name));
  screen.locate(7, 3);
  screen.write_line("Output File Name >");
}

// Esc: a cleared screen in the starting colour that says so.
int EndTerminated(platform::TextScreen& screen) {
  ColourSwitch(kLightGrey, kBlack);
  screen.clear();
  screen.locate(1, 1);
  screen.write_line("program terminated.");
  return platform::kExitDeclined;
}

// The field's text as a file name: capitals, and ".HTM" after a name
// without a dot. Blanks at the end are never part of the name.
std::string OutputFileName(std::string_view field_text) {
  std::string text = platform::upper_ascii(field_text);
  const bool has_dot = text.find('.') != std::string::npos;
  if (!has_dot) text.resize(8, ' ');
  text.erase(text.find_last_not_of(' ') + 1);
  if (!has_dot) text += ".HTM";
  return text;
}

}  // namespace

std::string ColourSwitch(float foreground, float background) {
  platform::machine().screen().set_colour(toolkit::round_to_whole(foreground),
                                          toolkit::round_to_whole(background));
  return {};
}

int RunProgramFlow() {
  auto& machine = platform::machine();
  auto& screen = machine.screen();
  screen.clear();
  WriteBanner(screen);
  // A file under the work file's name stops the run before anything is
  // asked, rather than after the whole dialogue.
  platform::ensure_work_file_name_free(kTemporaryFile);

  // Every name, past the 16-bit count too: the pick list shows pages of them.
  const std::vector<std::string> names = toolkit::ListAllFiles("", "*.HTM");
  if (names.size() <= 1) {
    screen.locate(6, 3);
    screen.write_line("No \"*.HTM\" file in this folder.");
    return platform::kExitDeclined;
  }

  const std::int64_t chosen = PickName(names);
  if (chosen == 0) return EndTerminated(screen);
  toolkit::ClearRegion(1, 5, 18, 16);
  const std::string input_name = names[static_cast<std::size_t>(chosen)];
  // Gone or changed since the listing (a FIFO now, say): said at once, and
  // the open never waits.
  platform::ByteFile(input_name, platform::ByteFile::Access::kReadOnly).close();
  WriteNameBox(screen, input_name);

  ColourSwitch(kBlack, kLightGrey);
  std::string field_text;
  // 1, not 0: Up then gives 0, so only Esc comes back as -1.
  float field_number = 1;
  toolkit::EditTextField(22, 7, 8, field_text, field_number);
  // Esc ends like Esc in the pick list.
  if (field_number == -1) return EndTerminated(screen);
  // On Linux an empty name would make the hidden file ".HTM".
  if (field_text.find_first_not_of(' ') == std::string::npos) {
    platform::fail(platform::ErrorCode::kBadFileName);
  }
  const std::string output_name = OutputFileName(field_text);
  screen.locate(7, 22);
  screen.write_line(output_name);
  ColourSwitch(kLightGrey, kBlack);

  if (toolkit::FileHasContent(output_name) > 0) {
    screen.locate(8, 3);
    screen.write("file already exist, overwrite ? [y/n]:");
    // The key's first character, as DOS gave it: NUL for an extended key.
    const int key = *machine.keyboard().read_key(platform::Keyboard::kForever);
    const char answer = key < 256 ? static_cast<char>(key) : '\0';
    screen.write_line(std::string(1, answer));
    if (answer != 'y' && answer != 'Y') return platform::kExitDeclined;
    screen.locate(8, 3);
    screen.write_line(std::string(56, ' '));
  }
  StripTagAttributes(input_name, output_name);
  return platform::kExitNormal;
}

}  // namespace kalvent::remover
