// The real terminal for a program built on the toolkit. While a
// TerminalMachine lives, the machine's display and keyboard are the terminal
// and its speaker plays through the sound card; every way out (normal end,
// fatal error, Ctrl-C, SIGTERM, SIGHUP) gives the terminal back as it was,
// with the last picture whole above the shell's next line.
//
//   int main() {
//     try {
//       kalvent::platform::TerminalMachine terminal;  // FatalError without a terminal
//       ... the toolkit's routines ...
//     } catch (const kalvent::platform::FatalError& error) {
//       kalvent::platform::write_fatal_report(error);  // the terminal is restored by then
//       return kalvent::platform::kExitFatal;
//     }
//   }
#pragma once

#include <memory>

namespace kalvent::platform {

class TerminalMachine {
 public:
  TerminalMachine();
  ~TerminalMachine();
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  // Gives the terminal back now (the destructor does it otherwise); the
  // machine keeps its screen memory with do-nothing backends. Safe to call
  // more than once.
  void restore();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kalvent::platform
