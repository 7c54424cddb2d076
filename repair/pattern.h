// SPDX-License-Identifier: MIT
// Name patterns that pick the entries to treat as programs, written as in a
// .gitignore file and matched against an entry's name as stored, byte for
// byte (no case folding, no character set).
//
// A pattern is a list of segments separated by '/'. Within a segment, '*'
// matches any run of bytes, '?' any one byte, "[...]" one byte of a set
// (ranges such as "a-z"; '!' or '^' first negates it; ']' first is a
// member), and '\' makes the next byte literal, inside a set too; none of
// them ever matches a '/'. A segment of only "**" matches any number of
// whole segments: "**/x" x at any depth, "a/**/x" zero or more directories
// between, "a/**" everything below a (one segment at least). Stars in a
// longer segment ("a**b") are single stars.
//
// A pattern with no '/' but a trailing one (`bootstrap`, `*.sh`) matches the
// last segment of a name at any depth. Any other is matched against the
// whole name from its start; a leading '/' only anchors it ("/configure" is
// the top-level one alone). A trailing '/' makes a pattern match directory
// names only, which end in '/'; a name's own trailing '/' is not part of its
// last segment ("tools" matches "src/tools/"). A name is matched as
// extractors write it out: without the leading "./" or "/" that some
// writers store ("./bin/run" matches "/bin/run" and "bin/run").
//
// A leading '!' negates a pattern, as in .gitignore: of several patterns the
// last that matches a name decides it, and a negated one decides that the
// name is matched by none. "\!" starts a pattern with a literal '!'.
//
// Matching takes time proportional to the pattern's length times the name's
// at worst, whatever the pattern, and allocates nothing.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Why a pattern matches nothing. A '/' always separates segments: it cannot
// be escaped or stand in a set.
enum class PatternError {
  none,
  empty,               // no bytes, or "/" alone
  trailing_backslash,  // a segment ends in a '\' that escapes nothing
  unclosed_set,        // a '[' without its ']' in the same segment
  reversed_range,      // a range in a set whose ends are reversed ("[z-a]")
};

// A pattern with its '!', if any: after the '!' it must not be empty.
PatternError check_pattern(std::string_view pattern);

// Whether `pattern` starts with '!'.
bool is_negated(std::string_view pattern);

// `name` as extractors write it out, and as patterns and the index of -g
// see it: without the leading "./" or "/" (repeated) before the rest of it.
std::string_view name_as_extracted(std::string_view name);

// Whether `name` matches `pattern`, its '!' aside (a negated pattern matches
// what it would match without it): never for a pattern that check_pattern
// refuses.
bool name_matches(std::string_view pattern, std::string_view name);

// The index of the last of `patterns` that `name` matches, negated or not,
// or kNoPattern. Where `matched` is given, matched[i] is also set for every
// other pattern i that the name matches (and left as it is for the rest).
constexpr size_t kNoPattern = static_cast<size_t>(-1);
size_t deciding_pattern(std::span<const std::string_view> patterns, std::string_view name,
                        bool* matched = nullptr);
