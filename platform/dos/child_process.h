// Runs another program and waits until it ends.
#pragma once

#include <string>
#include <vector>

namespace kalvent::platform {

// arguments[0] is the program's path; its standard output goes to output_fd
// when that is not -1. While it runs, Ctrl-C and Ctrl-\ at the terminal reach
// the program but not us; it starts with default signal handling and nothing
// blocked. Its exit status is not looked at. A program that cannot be started
// is a fatal error.
void run_and_wait(std::vector<std::string> arguments, int output_fd);

}  // namespace kalvent::platform
