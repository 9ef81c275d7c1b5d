#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

namespace {

class NoKeyboard : public Keyboard {
  std::optional<int> next_key(std::chrono::milliseconds) override { fail(ErrorCode::kNoKeyboard); }
};

}  // namespace

std::unique_ptr<Keyboard> no_keyboard() { return std::make_unique<NoKeyboard>(); }

Machine::Machine() { reset(); }

Machine::~Machine() = default;

Date Machine::today() const {
  if (fixed_date_) return *fixed_date_;
  const std::time_t now = std::time(nullptr);
  if (now != date_second_) {
    clock_date_ = system_date();
    date_second_ = now;
  }
  return clock_date_;
}

std::unique_ptr<Display> Machine::install(std::unique_ptr<Display> display) {
  return std::exchange(display_, std::move(display));
}
std::unique_ptr<Keyboard> Machine::install(std::unique_ptr<Keyboard> keyboard) {
  return std::exchange(keyboard_, std::move(keyboard));
}
std::unique_ptr<Speaker> Machine::install(std::unique_ptr<Speaker> speaker) {
  return std::exchange(speaker_, std::move(speaker));
}

std::unique_ptr<Timer> Machine::install(std::unique_ptr<Timer> timer) {
  return std::exchange(timer_, std::move(timer));
}

void Machine::reset() {
  screen_ = TextScreen();
  display_ = std::make_unique<NullDisplay>();
  keyboard_ = no_keyboard();
  speaker_ = std::make_unique<RecordingSpeaker>();
  graphics_ = GraphicsScreen();
  timer_ = std::make_unique<RecordingTimer>();
  command_line_.clear();
  fixed_date_.reset();
  date_second_ = -1;
  durability_ = ChangeDurability::kKilled;
}

bool Machine::claim_held_file(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard guard(held_files_mutex_);
  return held_files_.emplace(device, inode).second;
}

void Machine::release_held_file(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard guard(held_files_mutex_);
  held_files_.erase({device, inode});
}

bool Machine::held_file_claimed(std::uint64_t device, std::uint64_t inode) const {
  const std::lock_guard guard(held_files_mutex_);
  return held_files_.contains({device, inode});
}

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

}  // namespace kalvent::platform
