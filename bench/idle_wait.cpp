// A text field waiting for a key on the real terminal, for bench/idle_wait.sh
// to watch from outside.
//   idle_wait PID_FILE
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/fatal_error.h"
#include "platform/machine.h"
#include "platform/terminal/session.h"
#include "toolkit/text_field.h"

int main(int argc, char** argv) {
  using namespace kalvent;
  if (argc < 2) return 64;
  try {
    platform::TerminalSession session;
    auto& screen = platform::machine().screen();
    screen.set_colour(15, 1);
    screen.clear();
    screen.locate(7, 5);
    screen.write("Output File :");
    {
      const std::string temporary = std::string(argv[1]) + ".part";
      std::ofstream(temporary) << ::getpid() << "\n";
      std::rename(temporary.c_str(), argv[1]);
    }
    std::string text = "BOOKMARK";
    float field_number = 1;
    toolkit::EditTextField(22, 7, 8, text, field_number);
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  }
  return platform::kExitNormal;
}
