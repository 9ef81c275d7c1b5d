#include "platform/machine.h"

#include "platform/headless.h"

namespace kalvent::platform {

Machine::Machine() { reset(); }

Machine::~Machine() = default;

Date Machine::today() const { return has_fixed_date_ ? fixed_date_ : system_date(); }

void Machine::install(std::unique_ptr<Display> display) { display_ = std::move(display); }
void Machine::install(std::unique_ptr<Keyboard> keyboard) { keyboard_ = std::move(keyboard); }
void Machine::install(std::unique_ptr<Speaker> speaker) { speaker_ = std::move(speaker); }

void Machine::reset() {
  screen_ = TextScreen();
  display_ = std::make_unique<NullDisplay>();
  keyboard_ = std::make_unique<ScriptedKeyboard>();
  speaker_ = std::make_unique<RecordingSpeaker>();
  command_line_.clear();
  has_fixed_date_ = false;
}

Machine& machine() {
  static Machine the_machine;
  return the_machine;
}

}  // namespace kalvent::platform
