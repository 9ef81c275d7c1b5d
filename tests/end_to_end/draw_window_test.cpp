// kalvent-draw in a real SDL2 window on a virtual X display (Xvfb): it
// opens, draws its menu, takes keys, shows the chosen drawing as the 4:3
// monitor showed it, and ends on Esc, when the window is closed, when the
// display goes away under it, and on SIGTERM.
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"
#include <kalvent/platform/png/snapshot.h>

namespace kalvent {
namespace {

using platform::read_png_rgb;
using platform::Rgb;
using platform::RgbImage;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

// Polls `done` until it holds or the deadline passes.
bool poll_until(const std::function<bool()>& done) {
  const auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Standard error goes to `error_file`, or nowhere: never to the test's own,
// which ctest reads to its end. `keep_fd` stays open. The child is in a
// process group of its own and dies with the test process.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& display, int keep_fd = -1,
            const char* error_file = nullptr) {
  const pid_t child = testing::fork_test_child();
  if (child == 0) {
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    // Under the sanitizers: libdbus, which SDL's video opens, keeps memory
    // to the end of the process.
    const std::string suppressions =
        "suppressions=" KALVENT_SOURCE_DIR "/tests/support/sanitizer/window_leaks.supp";
    ::setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    const int error =
        error_file != nullptr ? ::open(error_file, O_WRONLY | O_CREAT | O_TRUNC, 0666) : null;
    ::dup2(error, 2);
    for (const int fd : {null, error}) {
      if (fd > 2 && fd != keep_fd) ::close(fd);
    }
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Xvfb on a display number it picks itself, stopped at the end.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp"},
                 "", pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 10000) == 1 && ::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    ::close(pipe_fds[0]);
    if (!number.empty()) name_ = ":" + number;
    if (!name_.empty()) x_ = XOpenDisplay(name_.c_str());
    // Windows come and go while the test looks at them (SDL makes short-lived
    // ones): a request on a window that is gone fails that request, and must
    // not end the test process as Xlib's own handler does.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~VirtualDisplay() {
    if (x_ != nullptr) XCloseDisplay(x_);
    if (pid_ > 0) {
      // Asked first, so that it takes its socket and lock file away.
      ::kill(pid_, SIGTERM);
      testing::end_test_child(pid_);
    }
  }
  const std::string& name() const { return name_; }
  ::Display* x() const { return x_; }
  // The server ended by the signal while its clients run; the test's own
  // link goes first, so that Xlib never finds it broken.
  void end_server(int signal) {
    if (x_ != nullptr) XCloseDisplay(std::exchange(x_, nullptr));
    ::kill(pid_, signal);
    testing::end_test_child(std::exchange(pid_, -1));
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  ::Display* x_ = nullptr;
};

std::optional<::Window> find_window(::Display* x, std::string_view title_start) {
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  std::optional<::Window> found;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (std::string_view(name).starts_with(title_start)) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

RgbImage screenshot(::Display* x, ::Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, window, &attributes);
  RgbImage shot{attributes.width, attributes.height, {}};
  XImage* image =
      XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  for (int y = 0; y < shot.height; ++y) {
    for (int px = 0; px < shot.width; ++px) {
      const unsigned long p = XGetPixel(image, px, y);
      shot.pixels.push_back({static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                             static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                             static_cast<std::uint8_t>(p & image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return shot;
}

// The picture's row that row y of a window `height` rows high shows: the
// one under the middle of y.
int shown_row(int y, int height, int rows) { return static_cast<int>((y + 0.5) * rows / height); }

// Whether the window shows the screen's pixels at 4:3: 640 x 480 times a
// whole factor, each pixel a block that many wide, each row the nearest
// screen row.
bool shows(const RgbImage& shot, const RgbImage& picture) {
  if (shot.width == 0 || shot.width % picture.width != 0) return false;
  const int scale = shot.width / picture.width;
  if (shot.height != 480 * scale) return false;
  for (int y = 0; y < shot.height; ++y) {
    const int row = shown_row(y, shot.height, picture.height);
    for (int x = 0; x < shot.width; ++x) {
      if (shot.pixels[static_cast<std::size_t>(y) * shot.width + x] !=
          picture.pixels[static_cast<std::size_t>(row) * picture.width + x / scale]) {
        return false;
      }
    }
  }
  return true;
}

// For a failure message: the sizes and the first pixel that differs.
std::string difference(const RgbImage& shot, const RgbImage& picture) {
  std::string text = "window " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  if (shot.width == 0 || shot.width % picture.width != 0) return text;
  const int scale = shot.width / picture.width;
  for (int y = 0; y < std::min(shot.height, 480 * scale); ++y) {
    const int row = shown_row(y, shot.height, picture.height);
    for (int x = 0; x < shot.width; ++x) {
      const Rgb& a = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      const Rgb& b = picture.pixels[static_cast<std::size_t>(row) * picture.width + x / scale];
      if (a != b) {
        return text + ", first difference at " + std::to_string(x) + "," + std::to_string(y) +
               ": " + std::to_string(a.red) + "/" + std::to_string(a.green) + "/" +
               std::to_string(a.blue) + " for " + std::to_string(b.red) + "/" +
               std::to_string(b.green) + "/" + std::to_string(b.blue);
      }
    }
  }
  return text;
}

using Child = testing::TestChild;

// Waits on the child itself (through a pidfd) until it ends or `limit`
// passes; its status when it ended.
std::optional<int> end_within(Child& child, std::chrono::milliseconds limit) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0));
  if (pidfd < 0) return std::nullopt;
  pollfd ended{pidfd, POLLIN, 0};
  const auto end = Clock::now() + limit;
  int ready = 0;
  do {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    ready = ::poll(&ended, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
  } while (ready < 0 && errno == EINTR);
  ::close(pidfd);
  int status = -1;
  if (ready == 1 && child.ended(status)) return status;
  return std::nullopt;
}

bool keys(const VirtualDisplay& display, ::Window window, const std::vector<std::string>& names) {
  // Bounded: focus that never comes must fail the test, not hang it.
  std::vector<std::string> command = {"timeout",     "20",      "xdotool",
                                      "windowfocus", "--sync",  std::to_string(window),
                                      "key",         "--delay", "50"};
  command.insert(command.end(), names.begin(), names.end());
  const int status = testing::end_test_child(spawn(command, display.name()));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The drawings' folder and, as the window must show it, europe.drw: the
// second file of the sorted menu (britain, europe, world).
class DrawWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
      GTEST_SKIP() << "Xvfb or xdotool missing (scripts/setup.sh installs them)";
    }
    ASSERT_EQ(testing::run_process({KALVENT_DRAW_BINARY, "--png-pixels", "europe.png",
                                    (drawings / "europe.drw").string()})
                  .status,
              0);
    europe = read_png_rgb("europe.png");
  }

  const fs::path drawings = fs::path(KALVENT_SOURCE_DIR) / "examples" / "drawings";
  testing::ScopedTempDir dir;
  RgbImage europe;
};

TEST_F(DrawWindow, OpensDrawsTakesKeysAndClosesShowingWhatThePngShows) {
  const VirtualDisplay display;
  ASSERT_NE(display.x(), nullptr) << "Xvfb did not start";
  Child viewer(spawn({KALVENT_DRAW_BINARY, drawings.string()}, display.name(), -1, "viewer.err"));
  std::optional<::Window> window;
  ASSERT_TRUE(
      poll_until([&] { return (window = find_window(display.x(), "kalvent-draw")).has_value(); }));

  // The menu: lit pixels, and not yet the drawing.
  ASSERT_TRUE(poll_until([&] {
    const RgbImage shot = screenshot(display.x(), *window);
    for (const Rgb& p : shot.pixels) {
      if (p != Rgb{0, 0, 0}) return true;
    }
    return false;
  }));
  EXPECT_FALSE(shows(screenshot(display.x(), *window), europe));

  ASSERT_TRUE(keys(display, *window, {"Down", "Return"}));
  EXPECT_TRUE(poll_until([&] { return shows(screenshot(display.x(), *window), europe); }))
      << difference(screenshot(display.x(), *window), europe);

  // Esc back to the menu, Esc again ends the program.
  ASSERT_TRUE(keys(display, *window, {"Escape"}));
  EXPECT_TRUE(poll_until([&] { return !shows(screenshot(display.x(), *window), europe); }));
  ASSERT_TRUE(keys(display, *window, {"Escape"}));
  int status = -1;
  EXPECT_TRUE(poll_until([&] { return viewer.ended(status); }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << status << ": " << testing::read_file("viewer.err");
}

// What a window manager sends when the user closes a window.
void close_window(::Display* x, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
}

// One close ends the program, from the menu or from a drawing.
TEST_F(DrawWindow, ClosingTheWindowEndsTheProgram) {
  const VirtualDisplay display;
  ASSERT_NE(display.x(), nullptr) << "Xvfb did not start";
  struct Case {
    const char* where;
    std::vector<std::string> keys;
  };
  const Case cases[] = {{"menu", {}}, {"drawing", {"Down", "Return"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Child viewer(spawn({KALVENT_DRAW_BINARY, drawings.string()}, display.name(), -1, "viewer.err"));
    std::optional<::Window> window;
    ASSERT_TRUE(poll_until(
        [&] { return (window = find_window(display.x(), "kalvent-draw")).has_value(); }));
    ASSERT_TRUE(poll_until([&] {
      const RgbImage shot = screenshot(display.x(), *window);
      for (const Rgb& p : shot.pixels) {
        if (p != Rgb{0, 0, 0}) return true;
      }
      return false;
    }));
    if (!c.keys.empty()) {
      ASSERT_TRUE(keys(display, *window, c.keys));
      ASSERT_TRUE(poll_until([&] { return shows(screenshot(display.x(), *window), europe); }));
    }
    close_window(display.x(), *window);
    int status = -1;
    EXPECT_TRUE(poll_until([&] { return viewer.ended(status); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << ": " << testing::read_file("viewer.err");
    // Gone before the next case looks for a window of that name.
    EXPECT_TRUE(poll_until([&] { return !find_window(display.x(), "kalvent-draw"); }));
  }
}

// Waits for kalvent-draw's menu (or, after `keys_first`, europe.drw) to
// show in its window: by then the window is up.
bool window_shows(const VirtualDisplay& display, const std::vector<std::string>& keys_first,
                  const RgbImage& europe) {
  std::optional<::Window> window;
  if (!poll_until([&] { return (window = find_window(display.x(), "kalvent-draw")).has_value(); }))
    return false;
  const bool lit = poll_until([&] {
    const RgbImage shot = screenshot(display.x(), *window);
    for (const Rgb& p : shot.pixels) {
      if (p != Rgb{0, 0, 0}) return true;
    }
    return false;
  });
  if (!lit || keys_first.empty()) return lit;
  return keys(display, *window, keys_first) &&
         poll_until([&] { return shows(screenshot(display.x(), *window), europe); });
}

struct WhereCase {
  const char* where;
  std::vector<std::string> keys;
};
const WhereCase kWhere[] = {{"menu", {}}, {"drawing", {"Down", "Return"}}};

// The X server ending (asked, or killed outright) ends the program by
// itself: status 2 and its message, not a spin that only SIGKILL stops.
TEST_F(DrawWindow, TheDisplayGoingAwayEndsTheProgramWithStatusTwo) {
  struct Case {
    const char* how;
    int signal;
  };
  for (const Case& c : {Case{"server ended", SIGTERM}, Case{"server killed", SIGKILL}}) {
    for (const WhereCase& w : kWhere) {
      SCOPED_TRACE(std::string(c.how) + " under the " + w.where);
      VirtualDisplay display;
      ASSERT_NE(display.x(), nullptr) << "Xvfb did not start";
      Child viewer(
          spawn({KALVENT_DRAW_BINARY, drawings.string()}, display.name(), -1, "viewer.err"));
      ASSERT_TRUE(window_shows(display, w.keys, europe));
      display.end_server(c.signal);
      const std::optional<int> status = end_within(viewer, kDeadline);
      ASSERT_TRUE(status.has_value()) << "kalvent-draw still runs without its display";
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
      EXPECT_EQ(testing::read_file("viewer.err"), "kalvent-draw: the display went away\n");
    }
  }
}

// SIGTERM ends a running window at once, by that signal, as it ends every
// kalvent program.
TEST_F(DrawWindow, SigtermEndsARunningWindowByTheSignal) {
  const VirtualDisplay display;
  ASSERT_NE(display.x(), nullptr) << "Xvfb did not start";
  for (const WhereCase& w : kWhere) {
    SCOPED_TRACE(w.where);
    Child viewer(spawn({KALVENT_DRAW_BINARY, drawings.string()}, display.name(), -1, "viewer.err"));
    ASSERT_TRUE(window_shows(display, w.keys, europe));
    ::kill(viewer.pid(), SIGTERM);
    const std::optional<int> status = end_within(viewer, std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "kalvent-draw did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
    EXPECT_EQ(testing::read_file("viewer.err"), "");
    EXPECT_TRUE(poll_until([&] { return !find_window(display.x(), "kalvent-draw"); }));
  }
}

}  // namespace
}  // namespace kalvent
