/*
 * Keeps pending writes as byte runs sorted by offset and answers reads from them. hold() merges
 * whatever a write overlaps or touches, so no two runs share an edge, and the searches depend on
 * that. A read that read_whole() cannot serve goes to overlay(), which patches bytes already read
 * from the file. take() empties the store, and give_back() saves one buffer from the taken runs in
 * spare_, for hold() to use when a run outgrows its memory.
 */
#include "platform/dos/held_writes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kalvent::platform {

namespace {

template <typename Iterator, typename Runs>
Iterator first_reaching(Runs& runs, std::int64_t offset) {
  // The ends are found without a search: appends go on from the last run,
  // and a file's head, where formats keep their counts, is in the first.
  if (runs.empty() || offset <= runs.front().end()) return runs.begin();
  if (offset > runs.back().end()) return runs.end();
  // An earlier run cannot end exactly here: it would touch the last run and have been merged with
  // it.
  if (runs.back().offset <= offset) return std::prev(runs.end());
  return std::lower_bound(
      runs.begin(), runs.end(), offset,
      [](const HeldWrites::Run& run, std::int64_t at) { return run.end() < at; });
}

}  // namespace

std::vector<HeldWrites::Run>::const_iterator HeldWrites::run_reaching(std::int64_t offset) const {
  return first_reaching<std::vector<Run>::const_iterator>(runs_, offset);
}

std::vector<HeldWrites::Run>::iterator HeldWrites::run_reaching(std::int64_t offset) {
  return first_reaching<std::vector<Run>::iterator>(runs_, offset);
}

bool HeldWrites::read_whole(std::int64_t offset, std::span<char> buffer) const {
  const auto run = run_reaching(offset);
  // As runs never touch, a range held in full lies in one run, so checking this one is enough.
  if (run == runs_.end() || run->offset > offset ||
      run->end() < offset + static_cast<std::int64_t>(buffer.size())) {
    return false;
  }
  std::copy_n(run->bytes.data() + (offset - run->offset), buffer.size(), buffer.data());
  return true;
}

bool HeldWrites::hold(std::int64_t offset, std::string_view bytes) {
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  // The runs that the write overlaps or touches.
  const auto first = run_reaching(offset);
  auto last = first;
  while (last != runs_.end() && last->offset <= end) ++last;
  if (first == last) {
    bytes_ += bytes.size();
    runs_.insert(first, Run{offset, std::string(bytes)});
  } else if (std::next(first) == last && first->offset <= offset) {
    // The common case, an append or a rewrite inside one run.
    std::string& run = first->bytes;
    // At most run.size(), since the run found ends at or after offset. For 10 bytes held at 100, a
    // write of 8 at 105 gives from 5 and end 13: the run is cut to 5, then the 8 are appended.
    const auto from = static_cast<std::size_t>(offset - first->offset);
    const std::size_t end_in_run = from + bytes.size();
    if (end_in_run <= run.size()) {
      std::memcpy(run.data() + from, bytes.data(), bytes.size());
    } else {
      // A run that grows grows to the most that is held, in one piece: the
      // memory of the last write-out, or new memory once.
      if (run.capacity() < end_in_run) {
        if (spare_.capacity() >= end_in_run) {
          spare_.assign(run, 0, from);
          run.swap(spare_);
          spare_ = std::string();
        } else {
          run.reserve(std::max(end_in_run, kMostBytes + 64 * 1024));
        }
      }
      bytes_ += end_in_run - run.size();
      run.resize(std::min(from, run.size()));
      run.append(bytes);
    }
  } else {
    const std::int64_t start = std::min(first->offset, offset);
    const std::int64_t stop = std::max(std::prev(last)->end(), end);
    // The gaps between the runs lie inside the write, which fills them.
    std::string merged(static_cast<std::size_t>(stop - start), '\0');
    for (auto run = first; run != last; ++run) {
      std::memcpy(merged.data() + (run->offset - start), run->bytes.data(), run->bytes.size());
    }
    // Copied last so that new bytes replace old ones. Runs 0-4 and 8-12 with a write over 2-10
    // become one run 0-12.
    std::memcpy(merged.data() + (offset - start), bytes.data(), bytes.size());
    for (auto run = first; run != last; ++run) bytes_ -= run->bytes.size();
    bytes_ += merged.size();
    const auto at = runs_.erase(first, last);
    runs_.insert(at, Run{start, std::move(merged)});
  }
  return bytes_ > kMostBytes;
}

std::size_t HeldWrites::overlay(std::int64_t offset, std::span<char> buffer,
                                std::size_t done) const {
  if (runs_.empty()) return done;
  const std::int64_t end = offset + static_cast<std::int64_t>(buffer.size());
  // Negative when the last run ends before offset, hence the signed comparison. With done 10, a
  // buffer of 20 at offset 0 and one run over 15-18, reach is 18: 10-18 is zeroed, then the run is
  // copied in.
  const std::int64_t reach = std::min(end, runs_.back().end()) - offset;
  if (reach > static_cast<std::int64_t>(done)) {
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(done), buffer.begin() + reach, '\0');
    done = static_cast<std::size_t>(reach);
  }
  for (const Run& run : runs_) {
    if (run.end() <= offset) continue;
    if (run.offset >= end) break;
    const std::int64_t from = std::max(run.offset, offset);
    const std::int64_t to = std::min(run.end(), end);
    std::memcpy(buffer.data() + (from - offset), run.bytes.data() + (from - run.offset),
                static_cast<std::size_t>(to - from));
  }
  return done;
}

std::vector<HeldWrites::Run> HeldWrites::take() {
  std::vector<Run> runs = std::move(runs_);
  runs_.clear();
  bytes_ = 0;
  return runs;
}

void HeldWrites::give_back(std::vector<Run>& runs) {
  for (Run& run : runs) {
    // This moves the bytes out, so the runs must already be written. The largest buffer is kept.
    if (run.bytes.capacity() > spare_.capacity()) spare_ = std::move(run.bytes);
  }
  spare_.clear();
}

void HeldWrites::drop() {
  runs_.clear();
  bytes_ = 0;
}

}  // namespace kalvent::platform
