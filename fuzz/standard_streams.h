// Standard input, output and error of a call in this process: input from
// a pipe filled beforehand, output and error caught in memory files.
#pragma once

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kalvent::fuzzing {

class StandardStreams {
 public:
  // Standard input holds the bytes (at most a pipe's largest size, 1 MiB).
  explicit StandardStreams(std::string_view input) {
    std::fflush(stdout);
    for (int fd = 0; fd < 3; ++fd) saved()[fd] = ::dup(fd);
    int pipe_ends[2] = {-1, -1};
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) std::abort();
    ::fcntl(pipe_ends[1], F_SETPIPE_SZ, static_cast<int>(input.size()));
    // Never waiting for a reader: bytes that do not fit are the harness's fault.
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    for (std::size_t done = 0; done < input.size();) {
      const ssize_t n = ::write(pipe_ends[1], input.data() + done, input.size() - done);
      if (n <= 0) {
        std::perror("standard input does not fit its pipe");
        std::abort();
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(pipe_ends[1]);
    ::dup2(pipe_ends[0], STDIN_FILENO);
    ::close(pipe_ends[0]);
    output_ = ::memfd_create("stdout", MFD_CLOEXEC);
    error_ = ::memfd_create("stderr", MFD_CLOEXEC);
    ::dup2(output_, STDOUT_FILENO);
    ::dup2(error_, STDERR_FILENO);
    // A sanitizer's report must not vanish into the caught error stream.
    __asan_set_error_report_callback(&Restore);
  }
  ~StandardStreams() {
    Release();
    ::close(output_);
    ::close(error_);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // The streams as they were; what was caught stays readable.
  void Release() {
    std::fflush(stdout);
    if (saved()[0] < 0) return;
    Restore(nullptr);
    __asan_set_error_report_callback(nullptr);
  }
  std::string output() const { return Contents(output_); }
  std::string error() const { return Contents(error_); }

 private:
  // The descriptors the streams had; -1 while they have them. Shared with
  // the sanitizer's report callback, which gets no other argument.
  static std::array<int, 3>& saved() {
    static std::array<int, 3> descriptors = {-1, -1, -1};
    return descriptors;
  }
  static void Restore(const char* report) {
    for (int fd = 0; fd < 3; ++fd) {
      if (saved()[fd] < 0) continue;
      ::dup2(saved()[fd], fd);
      ::close(saved()[fd]);
      saved()[fd] = -1;
    }
    if (report != nullptr) std::fputs(report, stderr);
  }
  static std::string Contents(int fd) {
    std::string bytes;
    char buffer[4096];
    off_t offset = 0;
    ssize_t n = 0;
    while ((n = ::pread(fd, buffer, sizeof buffer, offset)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    return bytes;
  }

  int output_ = -1;
  int error_ = -1;
};

}  // namespace kalvent::fuzzing
