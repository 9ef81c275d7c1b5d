/*
 * Follows symbolic links one by one and returns the path reached when the chain ends, a link
 * cannot be read or the limit is met.
 */
#include "platform/dos/link_target.h"

#include <system_error>

namespace kalvent::platform {

namespace {

constexpr int kMostLinksFollowed = 40;

}  // namespace

std::filesystem::path through_links(std::filesystem::path path) {
  for (int i = 0; i < kMostLinksFollowed; ++i) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    // A relative target counts from the link's directory: /a/b naming c gives /a/c.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

}  // namespace kalvent::platform
