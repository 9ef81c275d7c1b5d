// A few blocks of a file kept in memory, so that a caller reading a field at
// a time costs a copy, not a system call. Writes through the same handle
// update the blocks they touch; what other handles write is seen once the
// blocks are forgotten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kalvent::platform {

class BlockCache {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // Fills the buffer from the file's bytes at `offset` (from 0) as far as
  // the file has them; the count. Reads of a block or more go to the file.
  std::size_t read(int fd, std::int64_t offset, std::span<char> buffer, std::string_view name);
  // The bytes just written at the offset, in the blocks that hold it.
  void update(std::int64_t offset, std::string_view bytes);
  // Every block unused: the next reads see what others wrote.
  void forget();
  // Memory given back as well.
  void clear() { blocks_.clear(); }

 private:
  struct Block {
    std::int64_t index = -1;  // the block's offset / kBlockSize; -1 while unused
    std::size_t valid = 0;    // bytes held; fewer than kBlockSize at the end of the file
    std::uint64_t last_use = 0;
    std::vector<char> bytes;
  };
  static constexpr std::size_t kBlocks = 4;

  // The block holding offset, loaded or reloaded when it holds fewer than
  // `need` bytes from there.
  const Block& block_at(int fd, std::int64_t offset, std::size_t need, std::string_view name);

  std::vector<Block> blocks_;
  std::uint64_t uses_ = 0;
  std::size_t last_block_ = 0;
};

// pread(2) of the whole buffer, as far as the file goes; failures are fatal
// and name the file.
std::size_t read_at(int fd, std::int64_t offset, std::span<char> buffer, std::string_view name);

}  // namespace kalvent::platform
