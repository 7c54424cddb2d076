// SPDX-License-Identifier: MIT
#include "repair/pattern.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// The segment of `s` that starts at `at`, up to the next '/' or the end. The
// next one starts at at + size + 1; past the last, at > s.size().
// Built rather than substr(), whose range check would throw: the program
// needs nothing of the C++ runtime library.
std::string_view segment_at(std::string_view s, size_t at) {
  if (at > s.size()) return {};
  const size_t end = s.find('/', at);
  return std::string_view(s.data() + at, (end == npos ? s.size() : end) - at);
}

// Where the set that opens at seg[at] == '[' ends (just after its ']'), or
// npos. A ']' right after the '[' (or after its '!' or '^') is a member, and
// a '\' makes the next byte a member whatever it is.
size_t set_end(std::string_view seg, size_t at) {
  size_t i = at + 1;
  if (i < seg.size() && (seg[i] == '!' || seg[i] == '^')) ++i;
  if (i < seg.size() && seg[i] == ']') ++i;
  for (; i < seg.size(); ++i) {
    if (seg[i] == ']') return i + 1;
    if (seg[i] == '\\' && ++i == seg.size()) return npos;
  }
  return npos;
}

// Whether byte c is in the set seg[at, end), which set_end has delimited.
bool in_set(std::string_view seg, size_t at, size_t end, unsigned char c) {
  const size_t close = end - 1;
  size_t i = at + 1;
  const bool negated = seg[i] == '!' || seg[i] == '^';
  if (negated) ++i;
  bool found = false;
  while (i < close) {
    if (seg[i] == '\\') ++i;
    const unsigned char low = static_cast<unsigned char>(seg[i++]);
    unsigned char high = low;
    // A '-' between two members makes a range; first or last it is a member.
    if (i + 1 < close && seg[i] == '-') {
      if (seg[++i] == '\\') ++i;
      high = static_cast<unsigned char>(seg[i++]);
    }
    if (low <= c && c <= high) found = true;
  }
  return found != negated;
}

// Whether the element at seg[at] (a byte, '?', a set or an escaped byte)
// matches byte c; *next is where the element after it starts.
bool element_matches(std::string_view seg, size_t at, unsigned char c, size_t* next) {
  switch (seg[at]) {
    case '?':
      *next = at + 1;
      return true;
    case '[':
      *next = set_end(seg, at);
      return in_set(seg, at, *next, c);
    case '\\':
      ++at;
      break;
  }
  *next = at + 1;
  return static_cast<unsigned char>(seg[at]) == c;
}

// One pattern segment against one name segment, neither holding a '/'.
// Each element matches exactly one byte, so the elements between two stars
// are best matched at the leftmost place they fit: on a mismatch only the
// last star takes one byte more. At most pattern x name steps.
bool segment_matches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star_p = npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      star_p = p;
      star_n = n;
      continue;
    }
    size_t next = 0;
    if (p < pattern.size() &&
        element_matches(pattern, p, static_cast<unsigned char>(name[n]), &next)) {
      p = next;
      ++n;
      continue;
    }
    if (star_p == npos) return false;
    p = star_p;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The pattern's segments against the name's, the same way one level up: a
// "**" segment is the star, every other segment matches exactly one name
// segment, so on a mismatch only the last "**" takes one segment more.
bool path_matches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star_p = npos, star_n = 0;
  for (;;) {
    if (p <= pattern.size()) {
      const std::string_view segment = segment_at(pattern, p);
      if (segment == "**") {
        const bool leading = p == 0;
        do p += segment.size() + 1;
        while (p <= pattern.size() && segment_at(pattern, p) == "**");
        // "a/**" needs something below a; "**" alone matches any name.
        if (p > pattern.size()) return leading || n <= name.size();
        star_p = p;
        star_n = n;
        continue;
      }
      if (n <= name.size()) {
        const std::string_view name_segment = segment_at(name, n);
        if (segment_matches(segment, name_segment)) {
          p += segment.size() + 1;
          n += name_segment.size() + 1;
          continue;
        }
      }
    } else if (n > name.size()) {
      return true;
    }
    if (star_p == npos || star_n > name.size()) return false;
    star_n += segment_at(name, star_n).size() + 1;
    p = star_p;
    n = star_n;
  }
}

}  // namespace

PatternError check_pattern(std::string_view pattern) {
  if (pattern.empty() || pattern == "/") return PatternError::empty;
  for (size_t at = 0; at <= pattern.size();) {
    const std::string_view segment = segment_at(pattern, at);
    for (size_t i = 0; i < segment.size(); ++i) {
      if (segment[i] == '\\') {
        if (++i == segment.size()) return PatternError::trailing_backslash;
      } else if (segment[i] == '[') {
        const size_t end = set_end(segment, i);
        if (end == npos) return PatternError::unclosed_set;
        i = end - 1;
      }
    }
    at += segment.size() + 1;
  }
  return PatternError::none;
}

bool name_matches(std::string_view pattern, std::string_view name) {
  if (check_pattern(pattern) != PatternError::none) return false;
  const bool directory = !name.empty() && name.back() == '/';
  if (directory) name.remove_suffix(1);
  if (pattern.back() == '/') {
    if (!directory) return false;
    pattern.remove_suffix(1);
  }
  if (pattern.find('/') == npos) {
    name.remove_prefix(name.rfind('/') + 1);  // npos + 1 is 0: no '/', the whole name
    return segment_matches(pattern, name);
  }
  if (pattern.front() == '/') pattern.remove_prefix(1);
  return path_matches(pattern, name);
}

size_t first_match(std::span<const std::string_view> patterns, std::string_view name) {
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (name_matches(patterns[i], name)) return i;
  }
  return kNoPattern;
}
