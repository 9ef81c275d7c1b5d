#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/codepage/code_page_table.h"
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
  // The system date is read again only when the clock's second has changed, so repeated calls
  // within one second reuse clock_date_.
  if (now != date_second_) {
    clock_date_ = system_date();
    date_second_ = now;
  }
  return clock_date_;
}

// Hands back the device that was in place, so a caller can reinstall it later; dropping the result
// destroys it.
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

void Machine::set_code_page(std::unique_ptr<const CodePageTable> table) {
  code_page_ = std::move(table);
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
  // No current clock second equals -1, so the next today() reads the system date afresh.
  date_second_ = -1;
  durability_ = ChangeDurability::kKilled;
  // A table for page 437 already in place is kept rather than built again; the null test covers
  // the constructor's call.
  if (!code_page_ || code_page_->page() != 437) code_page_ = CodePageTable::make(437);
}

bool Machine::held_file_conflicts(std::uint64_t device, std::uint64_t inode, bool exclusive) const {
  // With no file held at all, the answer comes without taking the mutex.
  if (held_file_count_.load(std::memory_order_acquire) == 0) return false;
  const std::lock_guard guard(held_files_mutex_);
  const auto found = held_files_.find({device, inode});
  if (found == held_files_.end()) return false;
  return found->second.exclusive || (exclusive && found->second.shared > 0);
}

bool Machine::claim_held_file(std::uint64_t device, std::uint64_t inode, bool exclusive) {
  if (held_file_conflicts(device, inode, exclusive)) return false;
  const std::lock_guard guard(held_files_mutex_);
  HeldFile& held = held_files_[{device, inode}];
  // Counts files, not claims, and so must run before the claim is recorded: two shared claims on
  // one file raise the count by 1 and leave shared at 2.
  if (!held.exclusive && held.shared == 0) held_file_count_.fetch_add(1, std::memory_order_release);
  if (exclusive) {
    held.exclusive = true;
  } else {
    ++held.shared;
  }
  return true;
}

void Machine::release_held_file(std::uint64_t device, std::uint64_t inode, bool exclusive) {
  const std::lock_guard guard(held_files_mutex_);
  const auto found = held_files_.find({device, inode});
  if (found == held_files_.end()) return;
  if (exclusive) {
    found->second.exclusive = false;
  } else if (found->second.shared > 0) {
    --found->second.shared;
  }
  // The entry goes with its last claim: shared falling from 2 to 1 keeps it, from 1 to 0 erases it
  // and lowers the count once.
  if (!found->second.exclusive && found->second.shared == 0) {
    held_files_.erase(found);
    held_file_count_.fetch_sub(1, std::memory_order_release);
  }
}

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

}  // namespace kalvent::platform
