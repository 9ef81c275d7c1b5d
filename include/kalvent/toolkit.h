// Every routine family of the kalvent toolkit, and the machine they draw on.
//
//   #include <kalvent/toolkit.h>
//   int main() {
//     kalvent::platform::TerminalMachine terminal;
//     float choice = 1;
//     kalvent::toolkit::ChooseFromMenu("Menu", {"", "One", "Two"}, 2, 30, 8, 15, 1, 0, 7, choice);
//   }
//
// Link kalvent::toolkit (CMake) or kalvent-toolkit (pkg-config); C++20.
#pragma once

// The machine: screen memory, keys, speaker, the real terminal and the
// headless backends, files, fatal errors, the graphics screen, pictures.
#include "platform/colours.h"
#include "platform/display.h"
#include "platform/dos/files.h"
#include "platform/fatal_error.h"
#include "platform/graphics/graphics_screen.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/png/snapshot.h"
#include "platform/png/text_snapshot.h"
#include "platform/terminal_machine.h"
#include "platform/text_screen.h"
#include "platform/timer.h"

// The routines, one header per family.
#include "toolkit/boxes.h"
#include "toolkit/calendar.h"
#include "toolkit/date_time_field.h"
#include "toolkit/dbase_table.h"
#include "toolkit/table.h"
#include "toolkit/directory_listing.h"
#include "toolkit/field_list.h"
#include "toolkit/graphic_menu.h"
#include "toolkit/line_drawing.h"
#include "toolkit/number_text.h"
#include "toolkit/numeric_field.h"
#include "toolkit/pick_list.h"
#include "toolkit/rounding.h"
#include "toolkit/screen_image.h"
#include "toolkit/screen_region.h"
#include "toolkit/text_field.h"
#include "toolkit/text_splitting.h"
#include "toolkit/text_utilities.h"
#include "toolkit/vector_drawing.h"
#include "toolkit/vertical_menu.h"
