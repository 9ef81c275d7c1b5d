/*
 * Serves small reads of a file from a few 64 KiB blocks kept in memory and loads a block with
 * pread when the wanted bytes are not held. A read first tries the block used last, then goes
 * block by block through a lookup that replaces the least recently used one. Blocks are keyed by
 * position alone, not by descriptor, so one cache must serve one file. After a write to the file
 * the caller passes the same bytes to update, or drops the blocks, else later reads return old
 * bytes.
 */
#include "platform/dos/block_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

std::size_t read_at(int fd, std::int64_t offset, std::span<char> buffer, std::string_view name) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(errno, name);
    // Zero bytes means the end of the file, so a count below the buffer's size is a normal result,
    // not an error.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t BlockCache::read(int fd, std::int64_t offset, std::span<char> buffer,
                             std::string_view name) {
  if (buffer.size() >= kBlockSize) return read_at(fd, offset, buffer, name);
  constexpr auto kSize = static_cast<std::int64_t>(kBlockSize);
  // Most reads of a table come from the block the last one used.
  if (last_block_ < blocks_.size()) {
    const Block& block = blocks_[last_block_];
    const std::int64_t start = block.index * kSize;
    if (block.index >= 0 && offset >= start &&
        offset + static_cast<std::int64_t>(buffer.size()) <=
            start + static_cast<std::int64_t>(block.valid)) {
      // last_use needs no change here: this block was the last one chosen and already has the
      // highest count.
      std::memcpy(buffer.data(), block.bytes.data() + (offset - start), buffer.size());
      return buffer.size();
    }
  }
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    const std::size_t want = buffer.size() - done;
    const Block& block = block_at(fd, at, want, name);
    const auto from = static_cast<std::size_t>(at - block.index * kSize);
    if (from >= block.valid) break;
    const std::size_t n = std::min(want, block.valid - from);
    std::copy_n(block.bytes.data() + from, n, buffer.data() + done);
    done += n;
    if (block.valid < kBlockSize) break;  // the end of the file
  }
  return done;
}

const BlockCache::Block& BlockCache::block_at(int fd, std::int64_t offset, std::size_t need,
                                              std::string_view name) {
  if (blocks_.empty()) blocks_.resize(kBlocks);
  const std::int64_t index = offset / std::int64_t{kBlockSize};
  const auto from = static_cast<std::size_t>(offset % std::int64_t{kBlockSize});
  // A read that crosses blocks needs only this block's part: from 65530 with need 10 gives 65536,
  // and read() takes the other 4 bytes from the next block.
  const std::size_t wanted_end = std::min(kBlockSize, from + need);
  Block* chosen = nullptr;
  for (Block& block : blocks_) {
    if (block.index == index) {
      chosen = &block;
      break;
    }
    if (chosen == nullptr || block.last_use < chosen->last_use) chosen = &block;
  }
  chosen->last_use = ++uses_;
  last_block_ = static_cast<std::size_t>(chosen - blocks_.data());
  // A short block is read again when more is asked of it, since the file may have grown: with 100
  // bytes valid, 20 wanted from 90 end at 110 and reload it.
  if (chosen->index == index && chosen->valid >= wanted_end) return *chosen;
  // Unused until the read has succeeded.
  chosen->index = -1;
  chosen->bytes.resize(kBlockSize);
  chosen->valid = read_at(fd, index * std::int64_t{kBlockSize}, chosen->bytes, name);
  chosen->index = index;
  return *chosen;
}

void BlockCache::update(std::int64_t offset, std::string_view bytes) {
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  for (Block& block : blocks_) {
    if (block.index < 0) continue;
    const std::int64_t start = block.index * std::int64_t{kBlockSize};
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(end, start + std::int64_t{kBlockSize});
    if (from >= to) continue;
    // Past the bytes the block holds lies a gap it cannot fill.
    if (static_cast<std::size_t>(from - start) > block.valid) {
      block.index = -1;
      continue;
    }
    std::copy_n(bytes.data() + (from - offset), to - from, block.bytes.data() + (from - start));
    // An append lengthens a short block, 20 bytes written at 100 making 100 valid bytes 120, while
    // an overwrite inside it leaves the count alone.
    block.valid = std::max(block.valid, static_cast<std::size_t>(to - start));
  }
}

void BlockCache::forget() {
  // The buffers stay allocated for the next loads.
  for (Block& block : blocks_) block.index = -1;
}

}  // namespace kalvent::platform
