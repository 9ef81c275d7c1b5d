#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sdl/tone_player.h"
#include "platform/terminal/session.h"
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/system_info.h>
#include <kalvent/platform/terminal_machine.h>

namespace kalvent::platform {

namespace {

constexpr const char* kCodePageVariable = "KALVENT_CODEPAGE";

// Before the terminal is taken, so that a bad value leaves it as it was.
void set_code_page_from_environment() {
  const char* value = std::getenv(kCodePageVariable);
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  const bool digits = text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  try {
    if (!digits) fail(ErrorCode::kIllegalFunctionCall);
    set_code_page(std::stoi(text));
  } catch (const FatalError&) {
    fail(ErrorCode::kIllegalFunctionCall, kCodePageVariable);
  }
}

// The process's arguments as DOS prepared the command line, in the page.
std::string command_line_of_process() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = raw.find('\0');  // past the program's name
  while (start != std::string::npos && start + 1 < raw.size()) {
    const std::size_t end = raw.find('\0', start + 1);
    arguments.push_back(screen_text_from_utf8(raw.substr(start + 1, end - start - 1)));
    start = end;
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return prepare_command_line(pointers);
}

}  // namespace

struct TerminalMachine::Parts {
  TerminalSession session;
  std::unique_ptr<Speaker> previous_speaker;
  const Keyboard* terminal_keys = nullptr;
};

std::unique_ptr<TerminalMachine::Parts> TerminalMachine::start() {
  set_code_page_from_environment();
  // A command line the program set itself stays.
  if (machine().command_line().empty()) machine().set_command_line(command_line_of_process());
  return std::make_unique<Parts>();
}

TerminalMachine::TerminalMachine() : parts_(start()) {
  parts_->terminal_keys = &machine().keyboard();
  parts_->previous_speaker = machine().install(std::make_unique<SdlSpeaker>());
}

TerminalMachine::~TerminalMachine() { restore(); }

void TerminalMachine::restore() {
  if (parts_->previous_speaker) machine().install(std::move(parts_->previous_speaker));
  // A key read once the terminal is given back is a program's mistake, and
  // says so, as before the terminal was taken.
  if (&machine().keyboard() == parts_->terminal_keys) machine().install(no_keyboard());
  parts_->terminal_keys = nullptr;
  parts_->session.restore();
}

}  // namespace kalvent::platform
