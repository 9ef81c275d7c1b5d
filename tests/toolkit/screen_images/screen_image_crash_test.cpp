// The image files against a process killed at any moment and against a disk
// that runs out: the name always holds a whole image, the old one or the new
// one, and nothing a save leaves behind stops a later save. This program
// puts its own open(2) and linkat(2) before the C library's, so that each
// way of staging the new image is tried: a file without a name, a hidden
// file where the file system cannot make one (no O_TMPFILE), and the unnamed
// file copied into a hidden one where it cannot be linked (no /proc).
#undef _FORTIFY_SOURCE  // open(2) is defined here, not wrapped by the headers
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "in_child.h"
#include "kill_at_call.h"
#include "small_disk.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/screen_images.h>

namespace {

struct Staging {
  const char* what;
  bool no_unnamed_files = false;  // open(2) refuses O_TMPFILE
  bool no_proc_links = false;     // linkat(2) finds no /proc/self/fd
};

// The staging the wrappers stand for; a forked child takes it along.
Staging staging;

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static auto* const real = next_definition<int(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (staging.no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to,
                      int flags) noexcept {
  static auto* const real = next_definition<int(int, const char*, int, const char*, int)>("linkat");
  if (staging.no_proc_links && std::string_view(from).starts_with("/proc/")) {
    errno = ENOENT;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

struct ImageFile {
  const char* name;
  std::size_t memory_bytes;
  std::function<void()> save;
};

// The shell runs "true" as a built-in, starting nothing more.
const std::vector<ImageFile> kImageFiles = {
    {"TMP.$$$", 4096, [] { SaveScreen(); }},
    {"scr.img", 4000, [] { RunCommandKeepingScreen("true"); }},
};

const std::vector<Staging> kStagings = {
    {"staged unnamed"},
    {"staged hidden", true, false},
    {"staged unnamed, copied to a hidden file", false, true},
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Each image file written each way.
struct Save {
  ImageFile file;
  Staging way;
  std::string what() const { return std::string(file.name) + ", " + way.what; }
};

std::vector<Save> every_save() {
  std::vector<Save> saves;
  for (const ImageFile& file : kImageFiles) {
    for (const Staging& way : kStagings) saves.push_back({file, way});
  }
  return saves;
}

class ImageCrash : public ::testing::Test {
 protected:
  ImageCrash() : machine_(platform::install_headless()) {}
  ~ImageCrash() override { staging = Staging{}; }

  // Fills screen memory from the seed; the image a save of the file makes of it.
  std::string show(int seed, const ImageFile& file) {
    const auto memory = machine_.screen.memory();
    for (std::size_t i = 0; i < memory.size(); ++i) {
      memory[i] = static_cast<std::uint8_t>((i * 13 + i / 256 + static_cast<std::size_t>(seed)));
    }
    machine_.screen.memory_written();
    std::string image("\xFD\x00\xB8\x00\x00", 5);
    image += static_cast<char>(file.memory_bytes & 0xFF);
    image += static_cast<char>(file.memory_bytes >> 8);
    image.append(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(file.memory_bytes));
    return image;
  }

  // Each save, in a child working in the folder over an old image, with too
  // little room once `use_up_room` has run: "Disk full", the old image as it
  // was and no name added. Once `make_room` has run, the save works.
  void expect_disk_full_until_room_is_made(const fs::path& folder,
                                           const std::function<void()>& use_up_room,
                                           const std::function<void()>& make_room) {
    for (const Save& save : every_save()) {
      const ImageFile& file = save.file;
      SCOPED_TRACE(save.what());
      staging = save.way;
      const std::string old_image = show(3, file);
      const std::string new_image = show(4, file);
      const std::string report = testing::in_child(
          [&] {
            fs::current_path(folder);
            write_file(file.name, old_image);
            use_up_room();
          },
          [&]() -> std::string {
            const std::set<std::string> names = names_in(".");
            try {
              file.save();
              return "saved with no room";
            } catch (const platform::FatalError& error) {
              if (error.what() != "Disk full: '" + std::string(file.name) + "'")
                return error.what();
            }
            if (read_file(file.name) != old_image) return "the old image changed";
            if (names_in(".") != names) return "a name came or went";
            make_room();
            file.save();
            return read_file(file.name) == new_image ? "" : "not saved once there was room";
          });
      EXPECT_EQ(report, "");
    }
  }

  testing::ScopedTempDir directory_;
  platform::HeadlessMachine machine_;
};

TEST_F(ImageCrash, EveryStagingGivesTheImageAndLeavesNothingBeside) {
  for (const Save& save : every_save()) {
    const ImageFile& file = save.file;
    for (const bool over_old : {false, true}) {
      SCOPED_TRACE(save.what() + (over_old ? ", over an old image" : ""));
      staging = save.way;
      for (const std::string& name : names_in(".")) fs::remove_all(name);
      if (over_old) write_file(file.name, show(5, file));
      const std::string new_image = show(6, file);
      file.save();
      EXPECT_EQ(read_file(file.name), new_image);
      EXPECT_EQ(names_in("."), std::set<std::string>{file.name});
    }
  }
}

TEST_F(ImageCrash, AKillAtAnyCallLeavesTheOldImageOrTheNewOneAndTheNextSaveWorks) {
  for (const Save& save : every_save()) {
    const ImageFile& file = save.file;
    SCOPED_TRACE(save.what());
    staging = save.way;
    const std::string old_image = show(1, file);
    const std::string new_image = show(2, file);
    const auto start_over = [&] {
      for (const std::string& name : names_in(".")) fs::remove_all(name);
      write_file(file.name, old_image);
    };
    start_over();
    const testing::KillOutcome whole = testing::kill_at_call(0, file.save);
    ASSERT_EQ(whole.exit_status, 0);
    ASSERT_EQ(read_file(file.name), new_image);

    int old_ones = 0, new_ones = 0, left_staging = 0;
    for (const std::int64_t call :
         testing::calls_to_kill_at(whole.calls, testing::kill_trials(60))) {
      SCOPED_TRACE("killed at call " + std::to_string(call) + " of " + std::to_string(whole.calls));
      start_over();
      // A later run can make a call or two fewer than the counted one (memory
      // that run had to map first): then the save ends of itself.
      const testing::KillOutcome killed = testing::kill_at_call(call, file.save);
      if (!killed.killed) {
        ASSERT_EQ(killed.exit_status, 0);
      }
      const std::string left = read_file(file.name);
      old_ones += left == old_image;
      new_ones += left == new_image;
      EXPECT_TRUE(left == old_image || left == new_image) << left.size() << " bytes";
      // Beside it, at most the staging file, under a hidden name.
      std::set<std::string> others = names_in(".");
      others.erase(file.name);
      EXPECT_LE(others.size(), 1u);
      for (const std::string& name : others) EXPECT_TRUE(name.starts_with(".kalvent-")) << name;
      left_staging += !others.empty();

      // The next save removes what the killed one left.
      file.save();
      EXPECT_EQ(read_file(file.name), new_image);
      EXPECT_EQ(names_in("."), std::set<std::string>{file.name});
    }
    // The kills fell on both sides of the moment the new image takes the name.
    EXPECT_GT(old_ones, 0);
    EXPECT_GT(new_ones, 0);
    // Some kills fell while a staging file had a name.
    if (save.way.no_unnamed_files) {
      EXPECT_GT(left_staging, 0);
    }
  }
}

TEST_F(ImageCrash, AFullDiskLeavesTheOldImageWhole) {
  const testing::SmallDisk disk(directory_.path() / "full", 16 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
  expect_disk_full_until_room_is_made(
      disk.path(),
      // Every page the old image leaves.
      [] { write_file("filler", std::string(16 * 1024, 'x')); }, [] { fs::remove("filler"); });
}

TEST_F(ImageCrash, AFileSizeLimitIsADiskFullNotTheEndOfTheProcess) {
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  expect_disk_full_until_room_is_made(
      directory_.path(),
      [&] {
        // As a process started under the limit has it: SIGXFSZ would end it.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, unlimited.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no setrlimit");
      },
      [&] { ::setrlimit(RLIMIT_FSIZE, &unlimited); });
}

}  // namespace
}  // namespace kalvent::toolkit
