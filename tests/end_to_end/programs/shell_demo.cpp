// Draws a picture on the real terminal and, on a key, runs a command through
// RunCommandKeepingScreen, for the test that watches the screen come back.
//   shell_demo READY_FILE COMMAND
// READY_FILE gets the process id once the picture is out, and READY_FILE.done
// once the command has ended and the screen is back; another key ends the
// program.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/terminal/session.h"
#include "ready_file.h"
#include "terminal_demo_picture.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/screen_images.h>

int main(int argc, char** argv) {
  using namespace kalvent::platform;
  if (argc < 3) return 64;
  const std::string ready = argv[1];
  try {
    TerminalSession session;
    try {
      kalvent::testing::draw_demo_picture(machine().screen());
      machine().display().refresh();
      announce_ready(ready);
      machine().keyboard().read_key(Keyboard::kForever);
      kalvent::toolkit::RunCommandKeepingScreen(argv[2]);
      announce_ready(ready + ".done");
      machine().keyboard().read_key(Keyboard::kForever);
    } catch (const FatalError& error) {
      session.restore();
      write_fatal_report(error);
      return kExitFatal;
    }
  } catch (const FatalError& error) {
    write_fatal_report(error);
    return kExitFatal;
  }
  return kExitNormal;
}
