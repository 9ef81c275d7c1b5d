// Draws a picture on the real terminal and waits for a key, for the tests
// that look at a terminal from outside (tmux, a pseudo-terminal).
//   terminal_demo READY_FILE [wait|fatal]
// READY_FILE gets the process id once the picture is out. "fatal" ends the
// key wait with a fatal error, the way the program reports one.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "platform/terminal_session.h"
#include "terminal_demo_picture.h"

namespace {

void announce_ready(const std::string& path) {
  const std::string temporary = path + ".part";
  std::ofstream(temporary) << ::getpid() << "\n";
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kalvent::platform;
  if (argc < 2) return 64;
  const std::string_view mode = argc > 2 ? argv[2] : "wait";
  try {
    TerminalSession session;
    try {
      kalvent::testing::draw_demo_picture(machine().screen());
      // Like ALSA on a machine without sound: must not reach the picture.
      std::fputs("library noise on standard error\n", stderr);
      machine().display().refresh();
      announce_ready(argv[1]);
      const char key = machine().keyboard().read_char();
      if (mode == "fatal") fail(ErrorCode::kFileNotFound, "GONE.HTM");
      // Shown by the last frame on the way out.
      machine().screen().locate(24, 1);
      machine().screen().write(std::string("key ") + key);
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
