#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/dos/name_lookup.h"
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

// The named work files and folders standing now, where a signal handler can
// reach them: plain static storage, since a handler may touch nothing else.
// A run makes at most two files at a time.
struct Standing {
  volatile std::sig_atomic_t in_use = 0;
  char path[PATH_MAX] = {};
  dev_t device = 0;
  ino_t inode = 0;
};
std::array<Standing, 8> standing_files;
std::array<Standing, 4> standing_folders;

template <std::size_t N>
int take_slot(std::array<Standing, N>& slots, const std::string& path, dev_t device, ino_t inode) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Standing& slot = slots[i];
    if (slot.in_use != 0) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.device = device;
    slot.inode = inode;
    slot.in_use = 1;
    return static_cast<int>(i);
  }
  return -1;
}

template <std::size_t N>
void free_slot(std::array<Standing, N>& slots, int slot) {
  if (slot >= 0) slots[static_cast<std::size_t>(slot)].in_use = 0;
}

// True when the path still names the very file made, not something that
// took its place since.
bool still_standing(const char* path, dev_t device, ino_t inode) {
  struct stat status {};
  return ::lstat(path, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// Sub-folders deeper than this are left: each level holds a buffer on the
// stack of whatever the signal interrupted.
constexpr int kFolderDepth = 6;
constexpr int kEmptyingPasses = 64;

bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the folder open as `folder` through its own descriptor and those
// of its sub-folders, so no name is followed out of it. Nothing allocated:
// safe in a signal handler. Deleting while reading may skip entries, so the
// folder is read again until a pass deletes nothing.
void empty_folder(int folder, int depth) noexcept {
  alignas(dirent64) char buffer[2048];
  for (int pass = 0; pass < kEmptyingPasses; ++pass) {
    bool removed = false;
    if (::lseek(folder, 0, SEEK_SET) < 0) return;
    for (ssize_t got; (got = ::getdents64(folder, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (is_dot_entry(entry->d_name)) continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth == 0) continue;
        const int inner =
            ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        empty_folder(inner, depth - 1);
        ::close(inner);
        if (::unlinkat(folder, entry->d_name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!removed) return;
  }
}

// Deletes the folder with what it holds when the path still names the very
// folder made.
void remove_folder(const char* path, dev_t device, ino_t inode) noexcept {
  const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  struct stat status {};
  if (::fstat(folder, &status) == 0 && status.st_dev == device && status.st_ino == inode) {
    empty_folder(folder, kFolderDepth);
    if (still_standing(path, device, inode)) ::rmdir(path);
  }
  ::close(folder);
}

}  // namespace

WorkFolder::WorkFolder(const std::filesystem::path& parent, std::string_view prefix) {
  std::string name = (std::filesystem::absolute(parent) / prefix).string() + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) fail_errno(errno, name);
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0) fail_errno(errno, name);
  device_ = status.st_dev;
  inode_ = status.st_ino;
  path_ = name;
  slot_ = take_slot(standing_folders, name, device_, inode_);
}

WorkFolder::~WorkFolder() {
  free_slot(standing_folders, slot_);
  remove_folder(path_.c_str(), device_, inode_);
}

WorkFile::WorkFile(std::string_view dos_name) : name_(dos_name) {
  ensure_work_file_name_free(dos_name);
  // Exclusive and without following a link: a name that was taken since the
  // look above is refused the same way.
  file_ = open_retrying(name_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  if (!file_) {
    if (errno == EEXIST || errno == ELOOP) fail(ErrorCode::kWorkFileNameInUse, dos_name);
    fail_errno(errno, dos_name);
  }
  struct stat status {};
  if (::fstat(file_.get(), &status) != 0) fail_errno(errno, dos_name);
  device_ = status.st_dev;
  inode_ = status.st_ino;
  std::error_code error;
  host_path_ = std::filesystem::absolute(name_, error).string();
  if (error) host_path_ = name_;
  slot_ = take_slot(standing_files, host_path_, device_, inode_);
}

WorkFile::~WorkFile() {
  if (host_path_.empty()) return;
  const std::string path = std::move(host_path_);
  forget();
  if (still_standing(path.c_str(), device_, inode_)) ::unlink(path.c_str());
}

void WorkFile::forget() {
  host_path_.clear();
  free_slot(standing_files, std::exchange(slot_, -1));
}

FileDescriptor WorkFile::duplicate() const {
  FileDescriptor copy(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy || ::lseek(copy.get(), 0, SEEK_SET) < 0) fail_errno(errno, name_);
  return copy;
}

void WorkFile::remove() {
  if (host_path_.empty()) return;
  const std::string path = std::move(host_path_);
  forget();
  if (still_standing(path.c_str(), device_, inode_) && ::unlink(path.c_str()) != 0) {
    fail_errno(errno, name_);
  }
}

void ensure_work_file_name_free(std::string_view dos_name) {
  if (look_up_dos_name(dos_name).outcome != DosNameLookup::Outcome::kNew) {
    fail(ErrorCode::kWorkFileNameInUse, dos_name);
  }
}

void remove_work_files_now() noexcept {
  for (Standing& slot : standing_files) {
    if (slot.in_use == 0) continue;
    slot.in_use = 0;
    if (still_standing(slot.path, slot.device, slot.inode)) ::unlink(slot.path);
  }
  for (Standing& slot : standing_folders) {
    if (slot.in_use == 0) continue;
    slot.in_use = 0;
    remove_folder(slot.path, slot.device, slot.inode);
  }
}

}  // namespace kalvent::platform
