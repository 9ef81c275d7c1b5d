// Draws a picture on the real terminal and waits for a key, for the tests
// that look at a terminal from outside (tmux, a pseudo-terminal).
//   terminal_demo READY_FILE [wait|fatal|restore|exit|crash]
// READY_FILE gets the process id once the picture is out. "fatal" ends the
// key wait with a fatal error, the way the program reports one. "restore"
// gives the terminal back after the key and then reads another through the
// machine: status 0 when that read finds the do-nothing keyboard. "exit"
// writes the key into the memory and calls std::exit(0) with no frame
// drawn. "crash" writes three rows over the first, blank frame and aborts
// before another frame is drawn.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/terminal/session.h"
#include "ready_file.h"
#include "terminal_demo_picture.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>

int main(int argc, char** argv) {
  using namespace kalvent::platform;
  if (argc < 2) return 64;
  const std::string_view mode = argc > 2 ? argv[2] : "wait";
  try {
    TerminalSession session;
    if (mode == "crash") {
      for (int row = 1; row <= 3; ++row) {
        machine().screen().locate(row, 1);
        machine().screen().write("CRASH ROW " + std::to_string(row));
      }
      std::abort();
    }
    try {
      kalvent::testing::draw_demo_picture(machine().screen());
      // Like ALSA on a machine without sound: must not reach the picture.
      std::fputs("library noise on standard error\n", stderr);
      machine().display().refresh();
      announce_ready(argv[1]);
      const char key = machine().keyboard().read_char();
      if (mode == "fatal") fail(ErrorCode::kFileNotFound, "GONE.HTM");
      if (mode == "restore") {
        // Through the machine's display, as the toolkit would.
        machine().display().restore();
        machine().display().refresh();
        try {
          machine().keyboard().read_char();
        } catch (const ScriptExhausted&) {
          return dynamic_cast<NullDisplay*>(&machine().display()) != nullptr ? kExitNormal : 3;
        }
        return 4;
      }
      // Shown by the last frame on the way out.
      machine().screen().locate(24, 1);
      machine().screen().write(std::string("key ") + key);
      if (mode == "exit") std::exit(kExitNormal);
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
