// The tests' own fault injection: a test program that includes this header
// (in one source file) puts its own pwrite(2), ftruncate(2), fsync(2),
// fdatasync(2), linkat(2) and unlink(2) before the C library's. They pass
// every call on, record it when asked, and fail the calls a test arms:
// pwrite calls counted from 1 on descriptors above 2 fail with an errno, or
// write only part of their bytes first.
#pragma once

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace kalvent::testing {

struct SyscallFaults {
  // pwrite calls from the next one counted from 1; 0 fails none.
  int failing_pwrite = 0;   // the first that fails
  int failing_pwrites = 1;  // how many fail from there (-1: every later one)
  int pwrite_error = EIO;
  bool short_first = false;  // the first failing call writes half its bytes instead
  int ftruncate_error = 0;
  bool record = false;
  std::vector<std::string> calls;  // "pwrite <fd>", "fdatasync <fd>", ...

  int pwrites = 0;
};

inline SyscallFaults& syscall_faults() {
  static SyscallFaults faults;
  return faults;
}

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

inline void record_call(const char* name, int fd) {
  SyscallFaults& faults = syscall_faults();
  if (faults.record) faults.calls.push_back(std::string(name) + " " + std::to_string(fd));
}

}  // namespace kalvent::testing

extern "C" ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  using kalvent::testing::syscall_faults;
  static auto* const real =
      kalvent::testing::next_definition<ssize_t(int, const void*, std::size_t, off_t)>("pwrite");
  kalvent::testing::SyscallFaults& faults = syscall_faults();
  if (fd > 2) {
    kalvent::testing::record_call("pwrite", fd);
    const int call = ++faults.pwrites;
    const bool failing =
        faults.failing_pwrite > 0 && call >= faults.failing_pwrite &&
        (faults.failing_pwrites < 0 || call < faults.failing_pwrite + faults.failing_pwrites);
    if (failing) {
      if (faults.short_first && call == faults.failing_pwrite && size > 1) {
        return real(fd, data, size / 2, offset);
      }
      errno = faults.pwrite_error;
      return -1;
    }
  }
  return real(fd, data, size, offset);
}

extern "C" int ftruncate(int fd, off_t length) noexcept {
  static auto* const real = kalvent::testing::next_definition<int(int, off_t)>("ftruncate");
  kalvent::testing::record_call("ftruncate", fd);
  if (const int error = kalvent::testing::syscall_faults().ftruncate_error; error != 0) {
    errno = error;
    return -1;
  }
  return real(fd, length);
}

extern "C" int fsync(int fd) {
  static auto* const real = kalvent::testing::next_definition<int(int)>("fsync");
  kalvent::testing::record_call("fsync", fd);
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  static auto* const real = kalvent::testing::next_definition<int(int)>("fdatasync");
  kalvent::testing::record_call("fdatasync", fd);
  return real(fd);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to,
                      int flags) noexcept {
  static auto* const real =
      kalvent::testing::next_definition<int(int, const char*, int, const char*, int)>("linkat");
  kalvent::testing::record_call("linkat", -1);
  return real(from_dir, from, to_dir, to, flags);
}

extern "C" int unlink(const char* path) noexcept {
  static auto* const real = kalvent::testing::next_definition<int(const char*)>("unlink");
  kalvent::testing::record_call("unlink", -1);
  return real(path);
}
