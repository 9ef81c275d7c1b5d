// Ending signals and a terminal that goes away, in a real terminal (tmux):
// every toolkit routine that waits for keys, the command shell, the cleaning
// passes and the dialogue. Each run ends with the status its signal gives
// (or, where the signal is the command's, goes on and ends normally), the
// terminal modes as they were before the start, the cursor shown, and the
// folder holding only what it held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tmux_pane.h"
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::testing {
namespace {

constexpr const char* kShellLine = "SHELL-LINE";
// Files of the test's own script.
const std::set<std::string> kScriptFiles = {"before", "after",  "status",   "pid",
                                            "ready",  "cursor", "tmux.conf"};

class FaultsInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
  }

  // The program between two snapshots of the terminal modes; its process id
  // in "pid", then its status, then the shell's own line.
  void start(const std::vector<std::string>& program) {
    const std::string script =
        "stty -g > before; sh -c 'echo $$ > pid; exec \"$@\"' sh \"$@\"; echo $? > status; "
        "stty -g > after; echo " +
        std::string(kShellLine) + "; exec cat > /dev/null";
    std::vector<std::string> arguments = {"sh"};
    arguments.insert(arguments.end(), program.begin(), program.end());
    ASSERT_EQ(pane_.start(script, 80, 25, arguments).status, 0);
    ASSERT_TRUE(eventually([&] { return !read_file(dir_.path() / "pid").empty(); }))
        << pane_.capture();
  }

  pid_t program_pid() const { return std::stoi(read_file(dir_.path() / "pid")); }

  std::string status() const {
    const auto path = dir_.path() / "status";
    EXPECT_TRUE(eventually([&] { return read_file(path).find('\n') != std::string::npos; }))
        << pane_.capture();
    const std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
  }

  void expect_terminal_back() const {
    ASSERT_TRUE(pane_.shows(kShellLine)) << pane_.capture();
    const std::string before = read_file(dir_.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir_.path() / "after"), before);
    EXPECT_EQ(pane_.run({"display-message", "-p", "#{cursor_flag}"}).out, "1\n")
        << "the cursor stays hidden";
  }

  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (!kScriptFiles.contains(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), "set -g default-terminal tmux-256color\n"};
};

struct Signal {
  int number;
  const char* name;
};
constexpr Signal kSignals[] = {{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}};

struct RoutineCase {
  const char* routine;
  const char* shown;  // on the pane once the routine waits for keys
  Signal signal;
};

std::vector<RoutineCase> routine_cases() {
  const std::pair<const char*, const char*> routines[] = {
      {"text", "12"},        {"integer", "12"},  {"decimal", "12"},
      {"date", "-  -"},      {"time", ":  :"},   {"form", "["},
      {"pick", "THREE.HTM"}, {"menu", "3 Quit"}, {"shell", "in the shell"},
  };
  std::vector<RoutineCase> cases;
  for (const auto& [routine, shown] : routines)
    for (const Signal& signal : kSignals) cases.push_back({routine, shown, signal});
  return cases;
}

void PrintTo(const RoutineCase& c, std::ostream* out) { *out << c.routine << " " << c.signal.name; }
void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }

class SignalInRoutine : public FaultsInTmux, public ::testing::WithParamInterface<RoutineCase> {};

TEST_P(SignalInRoutine, EndsByItWithTheTerminalBack) {
  const RoutineCase& c = GetParam();
  start({KALVENT_ROUTINE_DEMO, (dir_.path() / "ready").string(), c.routine});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir_.path() / "ready"); }));
  ASSERT_TRUE(pane_.shows(c.shown)) << pane_.capture();
  ASSERT_TRUE(pane_.shows(std::string("Routine ") + c.routine)) << pane_.capture();
  ASSERT_EQ(::kill(program_pid(), c.signal.number), 0);
  if (std::string(c.routine) == "shell" && c.signal.number == SIGINT) {
    // Ctrl-C belongs to the command while it runs, as Ctrl-Break did: the
    // program goes on, and ends normally once the command has.
    pane_.send({"Enter"});
    EXPECT_EQ(status(), "0");
  } else {
    EXPECT_EQ(status(), std::to_string(128 + c.signal.number));
  }
  expect_terminal_back();
  // The picture left is the screen memory, whatever face of the flickering
  // cursor mark the last frame showed.
  EXPECT_EQ(pane_.capture().find("\u25A0"), std::string::npos) << pane_.capture();
  // The command's screen image stays on disk, as every save leaves it.
  const bool shell = std::string(c.routine) == "shell";
  EXPECT_EQ(folder(), shell ? std::vector<std::string>{"scr.img"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Routines, SignalInRoutine, ::testing::ValuesIn(routine_cases()),
                         [](const auto& info) {
                           return std::string(info.param.routine) + "_" + info.param.signal.name;
                         });

// The passes wait for more of a FIFO's bytes when the signal comes: no
// output, no staging file, the terminal as it was.
class SignalInThePasses : public FaultsInTmux, public ::testing::WithParamInterface<Signal> {};

TEST_P(SignalInThePasses, LeavesNoOutputAndNoStagingFile) {
  const auto fifo = dir_.path() / "PIPE.HTM";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  start({KALVENT_BINARY, "PIPE.HTM", "OUT.HTM"});
  // The writer's end opens once the program has opened the reader's.
  platform::FileDescriptor writer;
  ASSERT_TRUE(eventually([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) writer = platform::FileDescriptor(fd);
    return fd >= 0;
  })) << pane_.capture();
  std::string bytes = "<DL><p>\n";
  while (bytes.size() < 32 * 1024)
    bytes += "<DT><A HREF=\"http://example.com/\" ADD_DATE=\"1\">Example</A>\n";
  ASSERT_EQ(::write(writer.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Every byte read: the passes are waiting for the rest.
  ASSERT_TRUE(eventually([&] {
    int unread = -1;
    return ::ioctl(writer.get(), FIONREAD, &unread) == 0 && unread == 0;
  }));
  ASSERT_EQ(::kill(program_pid(), GetParam().number), 0);
  EXPECT_EQ(status(), std::to_string(128 + GetParam().number));
  expect_terminal_back();
  EXPECT_EQ(folder(), std::vector<std::string>{"PIPE.HTM"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInThePasses, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal closed under the program (the pane and its pty gone, SIGHUP):
// the program ends, and the dialogue's work files go with it.
struct ClosedCase {
  const char* name;
  std::vector<std::string> keys;  // before the terminal goes
  const char* shown;
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

class TerminalClosed : public FaultsInTmux, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(TerminalClosed, EndsTheProgramAndLeavesTheFolderAsItWas) {
  write_file(dir_.path() / "BOOK.HTM", "<DL><DT><A HREF=\"x\" ADD_DATE=\"1\">x</A></DL>\n");
  start({KALVENT_BINARY});
  ASSERT_TRUE(pane_.shows("BOOK.HTM")) << pane_.capture();
  if (!GetParam().keys.empty()) pane_.send(GetParam().keys);
  ASSERT_TRUE(pane_.shows(GetParam().shown)) << pane_.capture();
  const pid_t pid = program_pid();
  pane_.run({"kill-server"});
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }))
      << "the program outlived its terminal";
  EXPECT_EQ(folder(), std::vector<std::string>{"BOOK.HTM"});
  EXPECT_EQ(read_file(dir_.path() / "BOOK.HTM"),
            "<DL><DT><A HREF=\"x\" ADD_DATE=\"1\">x</A></DL>\n");
}

INSTANTIATE_TEST_SUITE_P(Stages, TerminalClosed,
                         ::testing::Values(ClosedCase{"pick_list", {}, "BOOK.HTM"},
                                           ClosedCase{
                                               "name_field", {"Enter"}, "Output File Name >"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalvent::testing
