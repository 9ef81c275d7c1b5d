// The real terminal for a program built on the toolkit. While a
// TerminalMachine lives, the machine's display and keyboard are the terminal
// and its speaker plays through the sound card; every way out (normal end,
// fatal error, Ctrl-C, SIGTERM, SIGHUP) gives the terminal back as it was,
// with the last picture whole above the shell's next line.
//
// At its start it sets the code page from KALVENT_CODEPAGE (one of the
// pages of <kalvent/platform/code_page.h>; any other value is "Illegal
// function call" naming the variable, before the terminal is touched), and
// takes the process's arguments as the command line DOS prepared, in that
// page (SplitCommandLine reads it).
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

#include <kalvent/platform/api.h>

namespace kalvent::platform {

class KALVENT_API TerminalMachine {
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
  static std::unique_ptr<Parts> start();
  std::unique_ptr<Parts> parts_;
};

}  // namespace kalvent::platform
