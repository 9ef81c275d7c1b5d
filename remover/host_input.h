// A batch input named by a host path exactly as given: no letter case
// folded, no DOS short name. A regular file can be read again at any
// offset; anything else (standard input, a pipe, a device) once.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "remover/byte_source.h"
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::remover {

class HostInput final : public ByteSource {
 public:
  // "-" is standard input. Failures name the path.
  explicit HostInput(std::string_view path);
  std::size_t read_at(std::int64_t offset, std::span<char> buffer) override;
  std::optional<std::int64_t> length() const override;
  const std::string& name() const override { return name_; }
  bool is_file() const { return S_ISREG(status_.st_mode); }
  const struct stat& status() const { return status_; }
  // Up to `count` of the first bytes, read without using them up: a stream
  // serves them again from the start.
  std::string_view head(std::size_t count);
  // Everything from the start, for the kinds read whole.
  std::string read_all();

 private:
  std::size_t raw_read(std::int64_t offset, std::span<char> buffer);

  std::string name_;
  platform::FileDescriptor owned_;
  int fd_ = -1;
  struct stat status_ {};
  std::string head_;
  std::size_t head_served_ = 0;
};

// Whether `path` names what standard output already is, when that is not a
// regular file (a pipe, a terminal): then it is written as "-" is.
bool NamesStandardOutput(std::string_view path);

}  // namespace kalvent::remover
