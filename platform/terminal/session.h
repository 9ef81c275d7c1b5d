// The program's terminal: while a TerminalSession lives, the machine's
// display and keyboard are the terminal, its standard error is silenced,
// and every way out (normal end, fatal error, Ctrl-C, SIGTERM, SIGHUP)
// leaves the terminal as it was, with the last picture whole above the
// shell's next line.
//
//   int main() {
//     platform::TerminalSession session;   // throws FatalError without a terminal
//     ...
//     catch (const FatalError& e) { session.restore(); write_fatal_report(e); }
//   }
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace kalvent::platform {

class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Shows the last picture and undoes every change made to the terminal;
  // the machine gets its do-nothing display and keyboard back. Safe to
  // call more than once.
  void restore();
  // Hands the terminal to another program and takes it back (the screen is
  // drawn afresh).
  void suspend();
  void resume();

  // Runs `read`, a read of the keyboard. While another program has the
  // terminal (between suspend and resume) the keys come one by one and
  // unechoed for the read only, Ctrl-C among them, and nothing is drawn: the
  // terminal keeps what the other program left on it.
  void with_keys(const std::function<void()>& read);

 private:
  struct Parts;
  void take_terminal();
  // The machine's do-nothing display and keyboard back, if it still holds
  // ours; ours live on in the session, since the call may come from them.
  void release_machine();
  // Ours destroyed and the terminal closed; after restore() only.
  void close_terminal();

  std::unique_ptr<Parts> parts_;
  // Run in reverse order by restore(): one undo for every change made.
  std::vector<std::function<void()>> undo_;
};

}  // namespace kalvent::platform
