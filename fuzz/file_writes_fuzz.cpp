// The files written for the user, under writes that fail: a file-size limit
// (RLIMIT_FSIZE) anywhere, a disk that fills after any number of bytes,
// writes that take only some of their bytes or are interrupted. NewFile with
// writes of arbitrary sizes, the remover's output (both ways of running it),
// the screen image of SaveScreen, and RunCommandKeepingScreen's "scr.img"
// and the screen it loads back. Whatever fails, the target is afterwards
// either the whole new file or the old one byte for byte (the new one only
// after a success, the old one only after "Disk full"), and nothing else is
// left in the folder.
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_bytes.h"
#include "platform/file_size_signal.h"
#include "remover/json_text.h"
#include "remover/strip_tags.h"
#include "remover/whole_kinds.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/screen_images.h>

namespace {

// What the write(2) and pwrite(2) below do to the calls on files (descriptors
// above 2) while a routine runs.
struct Faults {
  bool armed = false;
  std::size_t most_per_write = 0;  // 0: as many as asked
  int interrupt_every = 0;         // every n-th call (n >= 2) fails with EINTR; 0: none
  std::int64_t disk_left = -1;     // bytes until the disk is full; -1: never
  int calls = 0;
  bool failed = false;  // a write failed for want of room
};

Faults& faults() {
  static Faults state;
  return state;
}

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// -1 with errno for a fault, else 1 with the size cut to what may pass.
ssize_t faulted_size(int fd, std::size_t& size) {
  Faults& f = faults();
  if (!f.armed || fd <= 2) return 1;
  ++f.calls;
  if (f.interrupt_every > 0 && f.calls % f.interrupt_every == 0) {
    errno = EINTR;
    return -1;
  }
  if (f.most_per_write > 0) size = std::min(size, f.most_per_write);
  if (f.disk_left >= 0 && size > 0) {
    if (f.disk_left == 0) {
      f.failed = true;
      errno = ENOSPC;
      return -1;
    }
    size = std::min(size, static_cast<std::size_t>(f.disk_left));
  }
  return 1;
}

ssize_t counted(ssize_t written) {
  Faults& f = faults();
  if (!f.armed) return written;
  if (written < 0 && errno == EFBIG) f.failed = true;
  if (written > 0 && f.disk_left >= 0) f.disk_left -= written;
  return written;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
  static auto* const real = next_definition<ssize_t(int, const void*, std::size_t)>("write");
  if (const ssize_t fault = faulted_size(fd, size); fault <= 0) return fault;
  return fd <= 2 ? real(fd, data, size) : counted(real(fd, data, size));
}

extern "C" ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  static auto* const real =
      next_definition<ssize_t(int, const void*, std::size_t, off_t)>("pwrite");
  if (const ssize_t fault = faulted_size(fd, size); fault <= 0) return fault;
  return fd <= 2 ? real(fd, data, size, offset) : counted(real(fd, data, size, offset));
}

namespace {

using namespace kalvent;
using fuzzing::finding;
using fuzzing::FuzzBytes;
namespace fs = std::filesystem;

// The file-size limit the process had before the harness set one.
rlimit& limit_before() {
  static rlimit limit = [] {
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    return saved;
  }();
  return limit;
}

void lift_limit() { ::setrlimit(RLIMIT_FSIZE, &limit_before()); }

// A write past the limit while SIGXFSZ is not ignored: the writer left the
// process to be ended by the signal.
void on_file_size_signal(int) {
  lift_limit();
  constexpr std::string_view kMessage =
      "finding: a write past the file-size limit raised SIGXFSZ where it must be ignored\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kMessage.data(), kMessage.size());
  std::abort();
}

// A sanitizer's report, and libFuzzer's copy of the input, must not meet the limit.
void on_sanitizer_report(const char* report) {
  lift_limit();
  std::fputs(report, stderr);
}

// The limit and the faults, for one call.
class Injected {
 public:
  Injected(std::optional<rlim_t> limit, const Faults& armed) {
    faults() = armed;
    faults().armed = true;
    if (limit) {
      rlimit lowered = limit_before();
      lowered.rlim_cur = *limit;
      ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
  }
  ~Injected() {
    lift_limit();
    faults().armed = false;
  }
  Injected(const Injected&) = delete;
  Injected& operator=(const Injected&) = delete;
};

// The folder: each name's bytes.
using Folder = std::map<std::string, std::string>;

void MakeFolder(const Folder& folder) {
  for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : folder) testing::write_file(name, bytes);
}

Folder FolderNow() {
  Folder folder;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    folder[name] = entry.is_regular_file() ? testing::read_file(name) : "(not a file)";
  }
  return folder;
}

std::string Repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

constexpr std::string_view kImageSignature("\xFD\x00\xB8\x00\x00", 5);

// An image file of the first `length` bytes of screen memory.
std::string ImageOf(std::string_view memory, std::size_t length) {
  std::string image(kImageSignature);
  image += static_cast<char>(length & 0xFF);
  image += static_cast<char>(length >> 8);
  image += memory.substr(0, length);
  return image;
}

struct Case {
  Folder before;
  std::string target;  // the name in the folder that the routine replaces
  std::string whole;   // the target's bytes after a success
  // Where a success leaves the folder otherwise than with the target whole
  // (a command that moves the image away).
  std::optional<Folder> after_success;
  std::optional<platform::ErrorCode> refusal;  // refused before anything is written
  std::function<void()> run;
};

std::string ScreenMemory() {
  const auto memory = platform::machine().screen().memory();
  return std::string(reinterpret_cast<const char*>(memory.data()), memory.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  static const bool prepared = [] {
    limit_before();
    __asan_set_error_report_callback(&on_sanitizer_report);
    std::signal(SIGXFSZ, &on_file_size_signal);
    // The commands run by the shell alone, whatever the user's is.
    ::setenv("SHELL", "/bin/sh", 1);
    return true;
  }();
  (void)prepared;
  const platform::HeadlessMachine machine = platform::install_headless();

  FuzzBytes bytes(data, size);
  const std::uint8_t target = bytes.byte();
  const std::uint8_t how = bytes.byte();
  // The faults: one of a file-size limit, a full disk, or neither; any size
  // of write and interruptions with each.
  Faults armed;
  std::optional<rlim_t> limit;
  const int limit_bytes = bytes.in_range(0, 65535);
  switch (how & 3) {
    case 1:
      limit = static_cast<rlim_t>(limit_bytes);
      break;
    case 2:
      armed.disk_left = limit_bytes;
      break;
    default:
      break;
  }
  armed.most_per_write = (how & 4) != 0 ? static_cast<std::size_t>(bytes.in_range(1, 5000)) : 0;
  armed.interrupt_every = (how & 8) != 0 ? bytes.in_range(2, 5) : 0;
  // Now and then files past the remover's window and the writer's buffer.
  const std::size_t repeats = (how & 0x30) == 0x30 ? 40 : 1;
  const bool target_exists = (how & 0x40) == 0;

  const std::size_t old_length = static_cast<std::size_t>(bytes.in_range(0, 300));
  const std::string old_bytes = bytes.text(old_length);
  const std::string text = Repeated(bytes.rest(), repeats);

  Case c;
  switch (target % 5) {
    case 0: {
      // NewFile, written in pieces of arbitrary sizes, committed or not.
      const auto staging =
          target & 8 ? platform::NewFile::Staging::kHidden : platform::NewFile::Staging::kUnnamed;
      const bool commit = (target & 16) == 0;
      c.target = "OUT.HTM";
      if (target_exists) c.before[c.target] = old_bytes;
      // The sizes come from the bytes too: 0 to 63 times 1, 32, 1 KiB or 32 KiB.
      std::vector<std::size_t> pieces;
      std::size_t at = 0;
      for (std::size_t k = 0; at < text.size() && k <= text.size() + 64; ++k) {
        const auto b = static_cast<unsigned char>(text[k % text.size()]);
        const std::size_t piece =
            std::min(text.size() - at, std::size_t{b & 0x3Fu} << (b >> 6) * 5);
        pieces.push_back(piece);
        at += piece;
      }
      pieces.push_back(text.size() - at);
      c.whole = text;
      if (!commit) c.after_success = c.before;
      c.run = [&text, pieces, staging, commit, name = c.target] {
        platform::NewFile file(name, staging);
        std::size_t at = 0;
        for (const std::size_t piece : pieces) {
          file.write(std::string_view(text).substr(at, piece));
          at += piece;
        }
        if (commit) file.commit();
      };
      break;
    }
    case 1:
    case 2: {
      // The remover into a file of its own, over its input, or into a new one.
      // The HTML export's model: the browsers' own files have harnesses of their own.
      try {
        if (remover::KindOfHead(std::string_view(text).substr(0, remover::kKindHead)) !=
            remover::FileKind::kHtml) {
          return 0;
        }
      } catch (const remover::BadBookmarkFile&) {
        return 0;
      }
      constexpr const char* kOutputs[] = {"OUT.HTM", "IN.HTM", "NEW.HTM", "out.htm"};
      const std::string output = kOutputs[target >> 3 & 3];
      c.before["IN.HTM"] = text;
      if (target_exists) c.before["OUT.HTM"] = old_bytes;
      const bool dialogue = target % 5 == 2;
      // The dialogue finds a name as DOS did, in any letter case; batch mode
      // takes it exactly as given, so "out.htm" is a file of its own there.
      c.target = output == "out.htm" && target_exists && dialogue ? "OUT.HTM" : output;
      c.whole = testing::clean_by_rules(text);
      c.run = [dialogue, output] {
        if (dialogue) {
          remover::StripTagAttributes("IN.HTM", output);
        } else {
          remover::StripTagAttributesForBatch("IN.HTM", output);
        }
      };
      break;
    }
    default: {
      // The screen images, over an earlier image, an empty leftover, or a
      // user's file that is never touched.
      auto memory = machine.screen.memory();
      for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<std::uint8_t>(text.empty() ? i : text[i % text.size()] + i / 7);
      machine.screen.memory_written();
      const bool command = target % 5 == 4;
      c.target = command ? "scr.img" : "TMP.$$$";
      const std::size_t length = command ? 4000 : platform::kScreenMemoryBytes;
      switch (target >> 3 & 3) {
        case 0:
          c.before[c.target] = ImageOf(old_bytes + std::string(5000, 'o'), length);
          break;
        case 1:
          c.before[c.target] = "";
          break;
        case 2:
          c.before[c.target] = "a user's own file\n" + old_bytes;
          c.refusal = platform::ErrorCode::kWorkFileNameInUse;
          break;
        default:
          break;
      }
      c.whole = ImageOf(ScreenMemory(), length);
      if (!command) {
        c.run = [] { toolkit::SaveScreen(); };
        break;
      }
      // The command may take the image away; the screen comes back all the same.
      constexpr const char* kCommands[] = {"true", "rm scr.img", "mv scr.img MOVED.IMG", "true"};
      const std::string shell_command = kCommands[target >> 5 & 3];
      if (shell_command != "true") {
        Folder after = c.before;
        after.erase(c.target);
        if (shell_command.starts_with("mv")) after["MOVED.IMG"] = c.whole;
        c.after_success = after;
      }
      c.run = [shell_command] { toolkit::RunCommandKeepingScreen(shell_command); };
      break;
    }
  }

  MakeFolder(c.before);
  const std::string memory_before = ScreenMemory();
  std::optional<platform::FatalError> error;
  bool injected_failure = false;
  {
    // As the remover runs, and as callers of NewFile do: a write past the
    // limit fails instead of ending the process. The screen images must see
    // to that themselves.
    const bool caller_ignores = target % 5 < 3;
    std::optional<platform::FileSizeSignalIgnored> ignored;
    if (caller_ignores) ignored.emplace();
    const Injected injected(limit, armed);
    try {
      c.run();
    } catch (const platform::FatalError& caught) {
      error = caught;
    }
    injected_failure = faults().failed;
  }
  const Folder after = FolderNow();

  const auto report = [&](const char* what) {
    std::fprintf(stderr, "target %d, limit %lld, disk %lld, most %zu, interrupt %d: %s\n",
                 target % 5, limit ? static_cast<long long>(*limit) : -1LL,
                 static_cast<long long>(armed.disk_left), armed.most_per_write,
                 armed.interrupt_every, error ? error->what() : "no error");
    for (const auto& [name, bytes] : after) {
      const auto was = c.before.find(name);
      std::fprintf(stderr, "  %s: %zu bytes%s\n", name.c_str(), bytes.size(),
                   was == c.before.end()  ? ""
                   : was->second == bytes ? " (as before)"
                                          : " (changed)");
    }
    finding(what);
  };

  if (c.refusal) {
    if (!error || error->code() != *c.refusal) report("a refusal was not made");
    if (after != c.before) report("a refused call changed the folder");
    return 0;
  }
  if (error) {
    if (error->code() != platform::ErrorCode::kDiskFull)
      report("a write failure ended in another error than Disk full");
    if (!injected_failure) report("Disk full without a write that failed for want of room");
    if (after != c.before) report("a failed write did not leave the old file as it was");
    if (target % 5 >= 3 && ScreenMemory() != memory_before)
      report("a failed save changed the screen");
    return 0;
  }
  Folder expected = c.before;
  expected[c.target] = c.whole;
  if (c.after_success) expected = *c.after_success;
  if (after != expected) report("after a success the folder is not the whole new file");
  // The remover's passes show their progress on the screen; the images must not change it.
  if (target % 5 >= 3 && ScreenMemory() != memory_before)
    report("the screen did not come back as it was");
  return 0;
}
