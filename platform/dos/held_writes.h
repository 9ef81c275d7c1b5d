// Writes kept in memory for the holder of a file's exclusive lock, who alone
// reads the file meanwhile: runs of bytes by offset, apart from one another,
// laid over what the file holds until they are taken out to be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::platform {

class HeldWrites {
 public:
  struct Run {
    std::int64_t offset = 0;
    std::string bytes;
    std::int64_t end() const { return offset + static_cast<std::int64_t>(bytes.size()); }
  };
  // Past this many bytes the holder writes them out.
  static constexpr std::size_t kMostBytes = 256 * 1024;

  bool empty() const { return runs_.empty(); }
  // Where the last run ends; runs past the file's stored end extend it.
  std::int64_t end() const { return runs_.empty() ? 0 : runs_.back().end(); }
  // True when more than kMostBytes are held after this write.
  bool hold(std::int64_t offset, std::string_view bytes);
  // The whole read from one run, when one holds it all.
  bool read_whole(std::int64_t offset, std::span<char> buffer) const;
  // The runs laid over a read of `done` stored bytes; the new count. Past
  // the stored end, up to the last run's end, the file reads as zeros.
  std::size_t overlay(std::int64_t offset, std::span<char> buffer, std::size_t done) const;
  // The runs, by offset, to be written; none are held after.
  std::vector<Run> take();
  // A written run's memory kept for the next, so that appends go on in a
  // run as large as the last.
  void give_back(std::vector<Run>& runs);
  // Dropped unwritten.
  void drop();
  void release_memory() { spare_ = std::string(); }

 private:
  // The first run that ends at or after `offset`.
  std::vector<Run>::const_iterator run_reaching(std::int64_t offset) const;
  std::vector<Run>::iterator run_reaching(std::int64_t offset);

  std::vector<Run> runs_;
  std::size_t bytes_ = 0;
  std::string spare_;
};

}  // namespace kalvent::platform
