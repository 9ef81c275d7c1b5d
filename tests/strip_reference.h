// Two independent models of the cleaning passes, in memory, for tests and
// the fuzzer: the tag rules as stated (any distance, any length), and the
// old 4000-byte window algorithm, which must give the same bytes wherever a
// file meets its limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvent::testing {

inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool pattern_at(std::string_view text, std::size_t at, std::string_view pattern) {
  if (at + pattern.size() > text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (upper_ascii(text[at + i]) != pattern[i]) return false;
  }
  return true;
}

// The rules, one byte at a time.
inline std::string clean_by_rules(std::string_view in, bool link_pass) {
  const std::string_view pattern = link_pass ? "<A HREF" : "<H3";
  std::string out;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < in.size()) {
    if (!pattern_at(in, at, pattern)) {
      ++at;
      continue;
    }
    std::size_t keep_end = std::string_view::npos;
    if (link_pass) {
      if (at + 8 < in.size() && in[at + 7] == '=' && in[at + 8] == '"') {
        const std::size_t q = in.find_first_of("\">", at + 9);
        if (q != std::string_view::npos && in[q] == '"') keep_end = q + 1;
      }
    } else {
      keep_end = at + 3;
    }
    if (keep_end != std::string_view::npos) {
      const std::size_t g = in.find_first_of("<>", keep_end);
      if (g != std::string_view::npos && in[g] == '>') {
        out.append(in.substr(copied, keep_end - copied));
        copied = g;
        at = g + 1;
        continue;
      }
    }
    ++at;
  }
  out.append(in.substr(copied));
  return out;
}

inline std::string clean_by_rules(std::string_view in) {
  return clean_by_rules(clean_by_rules(in, true), false);
}

// The window algorithm as it was: positions from 1, a window of 4000 bytes
// read at each tag, searches from window position 12. Returns an empty
// optional-like flag through `ok` when the input has no first tag in reach.
inline std::string clean_by_window(std::string_view in, bool link_pass, bool& ok) {
  constexpr std::int64_t kWindow = 4000;
  const std::string_view pattern = link_pass ? "<A HREF" : "<H3";
  const auto L = static_cast<std::int64_t>(in.size());
  auto window = [&](std::int64_t from) {  // 1-based; missing bytes are zero
    std::string w(kWindow, '\0');
    for (std::int64_t i = 0; i < kWindow && from - 1 + i < L; ++i) w[i] = in[from - 1 + i];
    return w;
  };
  // Window positions from 1; 0 for none. The whole pattern must lie inside.
  auto find = [&](const std::string& w, std::string_view what, std::int64_t from) -> std::int64_t {
    for (std::int64_t p = from; p + static_cast<std::int64_t>(what.size()) - 1 <= kWindow; ++p) {
      if (pattern_at(w, p - 1, what)) return p;
    }
    return 0;
  };
  std::string out;
  std::string w = window(1);
  const std::int64_t i = find(w, pattern, 1);
  ok = i > 0;
  if (!ok) return {};
  std::int64_t t = i;
  std::string pending(in.substr(0, i - 1));
  std::string kept;
  std::int64_t g = 0;
  for (;;) {
    out += pending;
    w = window(t);
    const std::int64_t q = link_pass ? find(w, "\"", 12) : 0;
    g = find(w, ">", 12);
    const std::int64_t n = find(w, pattern, 12);
    kept = link_pass ? w.substr(0, q) : w.substr(0, 3);
    if (g > 0 && n > 0) pending = kept + w.substr(g - 1, n - g);
    if (n == 0) break;
    t = t + n - 1;
  }
  out += kept;
  out.append(in.substr(t + g - 2));
  return out;
}

}  // namespace kalvent::testing
