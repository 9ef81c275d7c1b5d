// The one machine every routine works on: its text screen and the services
// behind it. The program installs the real backends at start, tests the
// headless ones; the toolkit reaches them only through machine().
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <kalvent/platform/api.h>
#include <kalvent/platform/display.h>
#include <kalvent/platform/graphics/screen.h>
#include <kalvent/platform/keyboard.h>
#include <kalvent/platform/speaker.h>
#include <kalvent/platform/system_info.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/platform/timer.h>

namespace kalvent::platform {

// What a change made through a rollback journal is whole against: a killed
// process (no sync), or a power loss as well (the journal, its folder and
// the file synced in a rollback-journal database's order).
enum class ChangeDurability { kKilled, kPowerLoss };

class CodePageTable;

class KALVENT_API Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  TextScreen& screen() { return screen_; }
  Display& display() { return *display_; }
  Keyboard& keyboard() { return *keyboard_; }
  Speaker& speaker() { return *speaker_; }
  GraphicsScreen& graphics() { return graphics_; }
  Timer& timer() { return *timer_; }

  const std::string& command_line() const { return command_line_; }
  void set_command_line(std::string line) { command_line_ = std::move(line); }
  Date today() const;
  // A fixed date for tests, until reset() gives the system clock back.
  void set_date(const Date& date) { fixed_date_ = date; }

  // The code page and its tables (see <kalvent/platform/code_page.h>).
  const CodePageTable& code_page() const { return *code_page_; }
  void set_code_page(std::unique_ptr<const CodePageTable> table);

  ChangeDurability change_durability() const { return durability_; }
  void set_change_durability(ChangeDurability durability) { durability_ = durability; }

  // The files (device, inode) that a handle of this process holds under a
  // lock for a sequence of calls, so that a second handle of the same
  // process is refused rather than wait for the first. claim_held_file is
  // false, and claims nothing, when the lock would conflict with a claim.
  bool claim_held_file(std::uint64_t device, std::uint64_t inode, bool exclusive);
  void release_held_file(std::uint64_t device, std::uint64_t inode, bool exclusive);
  bool held_file_conflicts(std::uint64_t device, std::uint64_t inode, bool exclusive) const;

  // Each returns the backend it replaces.
  std::unique_ptr<Display> install(std::unique_ptr<Display> display);
  std::unique_ptr<Keyboard> install(std::unique_ptr<Keyboard> keyboard);
  std::unique_ptr<Speaker> install(std::unique_ptr<Speaker> speaker);
  std::unique_ptr<Timer> install(std::unique_ptr<Timer> timer);
  // Back to fresh screens and the do-nothing backends, the keyboard of no
  // machine among them.
  void reset();

 private:
  TextScreen screen_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Speaker> speaker_;
  GraphicsScreen graphics_;
  std::unique_ptr<Timer> timer_;
  std::string command_line_;
  std::optional<Date> fixed_date_;
  ChangeDurability durability_ = ChangeDurability::kKilled;
  std::unique_ptr<const CodePageTable> code_page_;
  mutable std::mutex held_files_mutex_;
  struct HeldFile {
    int shared = 0;
    bool exclusive = false;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, HeldFile> held_files_;
  // How many files are claimed: every lock asks, and most programs claim none.
  std::atomic<std::size_t> held_file_count_ = 0;
  // The clock's date, worked out once a second: a table append stamps it.
  mutable std::time_t date_second_ = -1;
  mutable Date clock_date_{};
};

KALVENT_API Machine& machine();

// The keyboard of a machine that nothing was installed on: a program that
// reads a key from it forgot its TerminalMachine, which the fatal error
// (kNoKeyboard) says. No key ever waits on it.
KALVENT_API std::unique_ptr<Keyboard> no_keyboard();

}  // namespace kalvent::platform
