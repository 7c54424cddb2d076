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

// The next member of the set whose members run up to seg[close], its ']',
// from seg[*i] on: a byte, or a range of them. *i moves past it.
void next_member(std::string_view seg, size_t* i, size_t close, unsigned char* low,
                 unsigned char* high) {
  if (seg[*i] == '\\') ++*i;
  *low = *high = static_cast<unsigned char>(seg[(*i)++]);
  // A '-' between two members makes a range; first or last it is a member.
  if (*i + 1 < close && seg[*i] == '-') {
    if (seg[++*i] == '\\') ++*i;
    *high = static_cast<unsigned char>(seg[(*i)++]);
  }
}

// Where the members of the set seg[at, end), which set_end has delimited,
// start: past its '!' or '^'.
size_t first_member(std::string_view seg, size_t at) {
  return seg[at + 1] == '!' || seg[at + 1] == '^' ? at + 2 : at + 1;
}

// Whether byte c is in the set seg[at, end), which set_end has delimited.
bool in_set(std::string_view seg, size_t at, size_t end, unsigned char c) {
  const bool negated = first_member(seg, at) != at + 1;
  bool found = false;
  for (size_t i = first_member(seg, at); i < end - 1;) {
    unsigned char low, high;
    next_member(seg, &i, end - 1, &low, &high);
    if (low <= c && c <= high) found = true;
  }
  return found != negated;
}

// Whether a range of the set seg[at, end) has its ends reversed ("z-a"),
// which would hold no byte: a slip, refused rather than matching nothing.
bool has_reversed_range(std::string_view seg, size_t at, size_t end) {
  for (size_t i = first_member(seg, at); i < end - 1;) {
    unsigned char low, high;
    next_member(seg, &i, end - 1, &low, &high);
    if (low > high) return true;
  }
  return false;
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

bool is_negated(std::string_view pattern) { return !pattern.empty() && pattern[0] == '!'; }

PatternError check_pattern(std::string_view pattern) {
  if (is_negated(pattern)) pattern.remove_prefix(1);
  if (pattern.empty() || pattern == "/") return PatternError::empty;
  for (size_t at = 0; at <= pattern.size();) {
    const std::string_view segment = segment_at(pattern, at);
    for (size_t i = 0; i < segment.size(); ++i) {
      if (segment[i] == '\\') {
        if (++i == segment.size()) return PatternError::trailing_backslash;
      } else if (segment[i] == '[') {
        const size_t end = set_end(segment, i);
        if (end == npos) return PatternError::unclosed_set;
        if (has_reversed_range(segment, i, end)) return PatternError::reversed_range;
        i = end - 1;
      }
    }
    at += segment.size() + 1;
  }
  return PatternError::none;
}

std::string_view name_as_extracted(std::string_view name) {
  // "./" alone is a directory, as "x/./" ends in one: kept.
  for (;;) {
    const size_t prefix = name.starts_with("./") ? 2 : name.starts_with('/') ? 1 : 0;
    if (prefix == 0 || prefix == name.size()) return name;
    name.remove_prefix(prefix);
  }
}

bool name_matches(std::string_view pattern, std::string_view name) {
  if (check_pattern(pattern) != PatternError::none) return false;
  if (is_negated(pattern)) pattern.remove_prefix(1);
  name = name_as_extracted(name);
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

size_t deciding_pattern(std::span<const std::string_view> patterns, std::string_view name,
                        bool* matched) {
  size_t deciding = kNoPattern;
  for (size_t i = patterns.size(); i-- > 0;) {
    // Past the deciding one, a pattern is tried only to learn whether it
    // matches at all.
    if (deciding != kNoPattern && (matched == nullptr || matched[i])) continue;
    if (!name_matches(patterns[i], name)) continue;
    if (matched != nullptr) matched[i] = true;
    if (deciding == kNoPattern) deciding = i;
    if (matched == nullptr) break;
  }
  return deciding;
}
