// A tmux server of a test's own, with one pane to start programs in, type
// into and read back.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"

namespace kalvent::testing {

inline std::string find_tmux() {
  for (const char* path : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Retries a check a bounded number of times; the pause between tries only
// spares the machine, the outcome never depends on it.
template <typename Check>
bool eventually(Check check) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A file the pane's script writes with one shell redirection, once its
// line is there: a script's files appear one after another, so that the one
// a test waited for says nothing of the next.
inline std::string read_when_written(const std::filesystem::path& path) {
  eventually([&] { return read_file(path).find('\n') != std::string::npos; });
  return read_file(path);
}

class TmuxPane {
 public:
  // `config` is written to a file of the directory and read by the server.
  TmuxPane(std::filesystem::path directory, const std::string& config)
      : tmux_(find_tmux()), directory_(std::move(directory)) {
    static int servers = 0;
    // A server of its own per pane: a server that is shutting down does not
    // take new sessions.
    socket_ = "kalvent-test-" + std::to_string(::getpid()) + "-" + std::to_string(++servers);
    config_ = directory_ / "tmux.conf";
    write_file(config_, "set -g status off\nset -g history-limit 100\n" + config);
    if (available()) start_guard();
  }
  ~TmuxPane() {
    if (!available()) return;
    end_test_child(guard_, false);
    ::close(guard_pipe_);
    run({"kill-server"});
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool available() const { return !tmux_.empty(); }

  ProcessResult run(std::vector<std::string> arguments) const {
    std::vector<std::string> command = {"/usr/bin/env", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                        tmux_,          "-u",           "-L",
                                        socket_,        "-f",           config_.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command);
  }

  // A shell command in a pane of the given size, in the directory.
  ProcessResult start(const std::string& shell_command, int columns, int rows,
                      std::vector<std::string> shell_arguments = {}) const {
    std::vector<std::string> arguments = {"new-session", "-d",
                                          "-x",          std::to_string(columns),
                                          "-y",          std::to_string(rows),
                                          "-c",          directory_.string(),
                                          "/bin/sh",     "-c",
                                          shell_command};
    arguments.insert(arguments.end(), shell_arguments.begin(), shell_arguments.end());
    return run(arguments);
  }

  // Key names as tmux knows them: "Down", "Enter", "Escape", or plain text.
  void send(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments = {"send-keys"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    run(arguments);
  }

  // The pane's text, with colour escapes when asked, and `history` lines above.
  std::string capture(bool escapes = false, int history = 0) const {
    std::vector<std::string> arguments = {"capture-pane", "-p"};
    if (escapes) arguments.push_back("-e");
    if (history > 0) arguments.insert(arguments.end(), {"-S", std::to_string(-history)});
    return run(arguments).out;
  }

  bool shows(const std::string& text) const {
    return eventually([&] { return capture().find(text) != std::string::npos; });
  }

 private:
  // The server leaves our process group as a daemon, and with it the
  // programs in its pane: should the test process die before the destructor
  // runs, a guard ends the server. It waits for the end of a pipe that only
  // the test holds open, which the kernel closes when the test dies.
  void start_guard() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    const std::vector<std::string> command = {tmux_, "-L", socket_, "kill-server"};
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    guard_ = ::fork();
    if (guard_ == 0) {
      ::setpgid(0, 0);
      // Nothing of the test's is held open meanwhile but the pipe's end.
      const int null = ::open("/dev/null", O_RDWR);
      for (const int fd : {0, 1, 2}) ::dup2(null, fd);
      ::dup2(ends[0], 3);
      ::close_range(4, ~0U, 0);
      char byte = 0;
      while (::read(3, &byte, 1) < 0 && errno == EINTR) {
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (guard_ > 0) ::setpgid(guard_, 0);
    ::close(ends[0]);
    guard_pipe_ = ends[1];
  }

  std::string tmux_;
  std::filesystem::path directory_;
  std::string socket_;
  std::filesystem::path config_;
  pid_t guard_ = -1;
  int guard_pipe_ = -1;
};

}  // namespace kalvent::testing
