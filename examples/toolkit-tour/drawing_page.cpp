// Line drawing: the graphics family's own program, kalvent-draw, shows a
// graphic menu of the drawings and the chosen one in a window of its own,
// or the tour's own small shapefile map. The tour's screen stays up
// meanwhile, and the status line tells how kalvent-draw ended: in its own
// words when it failed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

extern char** environ;

namespace kalvent::tour {

namespace {

// As much of a long report as the status line could show, and more.
constexpr std::size_t kKeptErrorBytes = 4096;

// The last line with something on it, its control characters made blanks.
std::string LastLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  const std::size_t start = text.find_last_of('\n');
  std::string line(start == std::string_view::npos ? text : text.substr(start + 1));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  return line;
}

std::string HowItEnded(const std::string& program, int status, std::string_view errors) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "kalvent-draw has ended.";
  const std::string said = LastLine(errors);
  if (!said.empty()) return said;
  if (WIFSIGNALED(status)) {
    return program + " was ended by signal " + std::to_string(WTERMSIG(status)) + ".";
  }
  return program + " ended with status " + std::to_string(WEXITSTATUS(status)) + ".";
}

// Runs kalvent-draw on the folder or file and waits for it. Its standard error comes
// here, so that nothing but the tour's screen reaches the terminal.
std::string RunDrawProgram(const Places& places, const std::filesystem::path& what) {
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return std::string("No pipe: ") + std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  // Whatever the terminal's handling blocks or catches, kalvent-draw starts
  // with the defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program = places.draw_program;
  std::string target = what.string();
  std::vector<char*> arguments{program.data(), target.data(), nullptr};
  pid_t child = 0;
  const int error =
      posix_spawnp(&child, program.c_str(), &actions, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(errors[1]);
  if (error != 0) {
    ::close(errors[0]);
    return program + " cannot be started: " + std::strerror(error);
  }

  std::string said;
  char buffer[1024];
  while (true) {
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
    if (said.size() > kKeptErrorBytes) said.erase(0, said.size() - kKeptErrorBytes);
  }
  ::close(errors[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return HowItEnded(program, status, said);
}

}  // namespace

void DrawingPage(const Places& places, const std::filesystem::path& map) {
  Backdrop("Line drawing", " Enter: open kalvent-draw  S: the shapefile map  Esc: back");
  Ink(kInk);
  toolkit::PrintCentered(4, "The graphics screen (640x350, 16 colours) shows in a 4:3 window.");
  toolkit::PrintCentered(
      5, "kalvent-draw lists the drawings in a graphic menu (ChooseFromGraphicMenu),");
  toolkit::PrintCentered(6, "shows the chosen one with ShowVectorDrawing and its lines cut to");
  toolkit::PrintCentered(7, "the viewport (ClippedLine); Esc or Enter leaves each.");
  Ink(kTitleInk);
  toolkit::PrintCentered(9, places.drawings.string());
  Ink(kInk);
  toolkit::PrintCentered(11, "S shows a map from a shapefile with ShowShapefile: two islands,");
  toolkit::PrintCentered(12, "one with a lake, at 60 degrees north (its .prj keeps their shapes).");
  Ink(kTitleInk);
  toolkit::PrintCentered(14, map.string());
  while (true) {
    const int key = ReadKey();
    if (key == platform::kKeyEsc) return;
    const bool shapefile = key == 's' || key == 'S';
    if (key != platform::kKeyEnter && !shapefile) continue;
    Status("kalvent-draw is running in its window.");
    platform::machine().display().refresh();
    Status(RunDrawProgram(places, shapefile ? map : places.drawings));
  }
}

}  // namespace kalvent::tour
