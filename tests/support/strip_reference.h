// Two independent models of the cleaning passes, in memory, for tests and
// the fuzzer: the tag rules as stated (any distance, any length), and the
// old 4000-byte window algorithm, which must give the same bytes wherever a
// file meets its limits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvent::testing {

inline char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool pattern_at(std::string_view text, std::size_t at, std::string_view pattern) {
  if (at + pattern.size() > text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (upper_ascii(text[at + i]) != pattern[i]) return false;
  }
  return true;
}

// After the '"' that closes the address of the link tag at `at`, on the
// address's line; npos when the line ends first.
inline std::size_t address_end(std::string_view in, std::size_t at) {
  const std::size_t q = in.find_first_of("\"\r\n", at + 9);
  if (q == std::string_view::npos || in[q] != '"') return std::string_view::npos;
  return q + 1;
}

// The rules, one byte at a time.
inline std::string clean_by_rules(std::string_view in, bool link_pass) {
  const std::string_view pattern = link_pass ? "<A HREF" : "<H3";
  std::string out;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < in.size()) {
    if (!link_pass && pattern_at(in, at, "<A HREF=\"")) {
      // No heading inside a link's address.
      const std::size_t end = address_end(in, at);
      at = end != std::string_view::npos ? end : at + 1;
      continue;
    }
    if (!pattern_at(in, at, pattern)) {
      ++at;
      continue;
    }
    std::size_t keep_end = std::string_view::npos;
    if (link_pass) {
      if (at + 8 < in.size() && in[at + 7] == '=' && in[at + 8] == '"') {
        keep_end = address_end(in, at);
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

// With kept attributes: a link's address ends at its first '"' after offset
// 8, the tag at its first '>' outside quotes; of the bytes between, only
// the attributes `keeps` (given the name in capitals) says yes to stay,
// each with the blanks before it. A '<' outside quotes, or the end of the
// input first, leaves the tag as it stands.
using KeepsName = std::function<bool(const std::string&)>;

inline bool is_attribute_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The kept bytes of the attributes from `from` and the offset of the '>',
// or nothing when the tag has no end; then `stopped` is the '<' that ended
// the scan, or npos for the end of the input.
inline std::optional<std::pair<std::string, std::size_t>> kept_attributes(std::string_view in,
                                                                          std::size_t from,
                                                                          const KeepsName& keeps,
                                                                          std::size_t& stopped) {
  std::string kept;
  std::size_t at = from;
  auto blank_at = [&](std::size_t i) { return i < in.size() && is_attribute_blank(in[i]); };
  for (;;) {
    const std::size_t begin = at;
    while (blank_at(at)) ++at;
    if (at >= in.size() || in[at] == '<') {
      stopped = at >= in.size() ? std::string_view::npos : at;
      return std::nullopt;
    }
    if (in[at] == '>') return std::make_pair(kept, at);
    const std::size_t name_begin = at;
    if (in[at] == '=') ++at;  // a browser's name may begin with '='
    while (at < in.size() && !blank_at(at) && in[at] != '=' && in[at] != '<' && in[at] != '>') ++at;
    std::string name;
    for (std::size_t i = name_begin; i < at; ++i) name += upper_ascii(in[i]);
    std::size_t end = at;
    std::size_t look = at;
    while (blank_at(look)) ++look;
    if (look < in.size() && in[look] == '=') {
      ++look;
      while (blank_at(look)) ++look;
      if (look < in.size() && (in[look] == '"' || in[look] == '\'')) {
        const std::size_t close = in.find(in[look], look + 1);
        if (close == std::string_view::npos) {
          stopped = std::string_view::npos;
          return std::nullopt;
        }
        end = close + 1;
      } else {
        end = look;
        while (end < in.size() && !blank_at(end) && in[end] != '<' && in[end] != '>') ++end;
      }
    }
    if (keeps(name)) kept.append(in.substr(begin, end - begin));
    at = end;
  }
}

inline std::string clean_keeping(std::string_view in, bool link_pass, const KeepsName& keeps) {
  const std::string_view pattern = link_pass ? "<A HREF" : "<H3";
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < in.size(); ++at) {
    if (!link_pass && pattern_at(in, at, "<A HREF=\"")) {
      const std::size_t end = address_end(in, at);
      if (end != std::string_view::npos) at = end - 1;
      continue;
    }
    if (!pattern_at(in, at, pattern)) continue;
    std::size_t keep_end = at + 3;
    if (link_pass) {
      if (at + 8 >= in.size() || in[at + 7] != '=' || in[at + 8] != '"') continue;
      keep_end = address_end(in, at);
      if (keep_end == std::string_view::npos) continue;
    }
    std::size_t stopped = 0;
    const auto kept = kept_attributes(in, keep_end, keeps, stopped);
    // A value open at the end runs to the end: no later tag is one. A scan
    // ended by a '<' goes on from there.
    if (!kept && stopped == std::string_view::npos) break;
    if (!kept) {
      if (stopped > at + 1) at = stopped - 1;
      continue;
    }
    out.append(in.substr(copied, keep_end - copied));
    out += kept->first;
    copied = kept->second;
    at = kept->second;
  }
  out.append(in.substr(copied));
  return out;
}

// The whole run with --keep NAMES (in capitals): links and headings keep those.
inline std::string clean_keeping_names(std::string_view in, const std::vector<std::string>& names) {
  const KeepsName link = [&](const std::string& name) {
    for (const std::string& n : names) {
      if (n == name) return true;
    }
    return false;
  };
  return clean_keeping(clean_keeping(in, true, link), false, link);
}

// The whole run with --dates-only.
inline std::string clean_dates_only(std::string_view in) {
  const KeepsName no_date = [](const std::string& name) {
    return name != "ADD_DATE" && name != "LAST_VISIT" && name != "LAST_MODIFIED";
  };
  return clean_keeping(clean_keeping(in, true, no_date), false, no_date);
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
