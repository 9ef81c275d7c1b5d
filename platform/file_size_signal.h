// Past a file-size limit (RLIMIT_FSIZE) the kernel ends a process that
// writes on with SIGXFSZ, unless the signal is ignored: then the write fails
// with EFBIG, which is reported as "Disk full" and leaves the file as the
// writer's failure path leaves it. Ignored only while a file is written, for
// a caller's own handler.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace kalvent::platform {

// Whether the process has a file-size limit, which is set before it starts.
inline bool file_size_limited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

class FileSizeSignalIgnored {
 public:
  // `needed` false leaves the signal as it is: for writers that asked
  // file_size_limited() once, since writes past no limit raise nothing.
  explicit FileSizeSignalIgnored(bool needed = true) {
    if (!needed) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

}  // namespace kalvent::platform
