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
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/colours.h>
#include <kalvent/platform/display.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/png/snapshot.h>
#include <kalvent/platform/png/text_snapshot.h>
#include <kalvent/platform/terminal_machine.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/platform/timer.h>

// The routines, one header per family.
#include <kalvent/toolkit/boxes.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/dbase.h>
#include <kalvent/toolkit/drawing.h>
#include <kalvent/toolkit/fields.h>
#include <kalvent/toolkit/file_choice.h>
#include <kalvent/toolkit/menus.h>
#include <kalvent/toolkit/numbers.h>
#include <kalvent/toolkit/screen_images.h>
#include <kalvent/toolkit/text.h>
