// SPDX-License-Identifier: MIT
// libFuzzer target for the name patterns and the content test. The input's
// first byte is a length L; the L bytes after it are a pattern and the rest
// a name. It checks that the matcher agrees with a plain recursive matcher
// (exponential, so on short inputs only), and that a pattern without '/'
// gives for a name what it gives for the name's last segment. The whole
// input is also taken as an archive: the content of every entry of its
// central directory is read twice, in order and in reverse, through a source
// that aborts on any read outside the archive and counts the bytes read.
// Both rounds must agree (the inflater keeps nothing from one entry to the
// next), and no entry may take more than its local header and 64 KiB.
// Last, the rules (the pattern when it is valid, and -a) run over the
// archive as a run does: only bytes 5 and 38-41 of central directory
// entries may change, a '\' of a name to '/' in both headers, and extra
// fields (a Unicode Path's name and CRC-32); an entry whose local header
// held its name holds it still; and a second run, like --check after the
// first, must find nothing to change.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "repair/central.h"
#include "repair/content.h"
#include "repair/le.h"
#include "repair/modes.h"
#include "repair/pattern.h"
#include "repair/zip.h"
#include "tests/apply_notes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

// Whether the set that opens at p[at] == '[' holds byte c; *end is where
// the pattern goes on after its ']'.
bool reference_set(std::string_view p, size_t at, unsigned char c, size_t* end) {
  size_t i = at + 1;
  const bool negated = p[i] == '!' || p[i] == '^';
  if (negated) ++i;
  bool found = false;
  for (bool first = true; first || p[i] != ']'; first = false) {
    unsigned char low = static_cast<unsigned char>(p[i] == '\\' ? p[++i] : p[i]);
    ++i;
    unsigned char high = low;
    if (p[i] == '-' && p[i + 1] != ']') {
      ++i;
      high = static_cast<unsigned char>(p[i] == '\\' ? p[++i] : p[i]);
      ++i;
    }
    found |= low <= c && c <= high;
  }
  *end = i + 1;
  return found != negated;
}

// Byte by byte, trying every way: "**" as a whole segment matches whole
// segments, anything else one segment's bytes.
bool reference_from(std::string_view p, size_t i, std::string_view n, size_t j) {
  if (i == p.size()) return j == n.size();
  const bool segment_start = i == 0 || p[i - 1] == '/';
  if (segment_start && p.substr(i, 2) == "**" && (i + 2 == p.size() || p[i + 2] == '/')) {
    if (i + 2 == p.size()) return true;  // the rest of the name, whatever it is
    for (size_t k = j;; ++k) {
      // Zero or more whole segments, then the rest of the pattern.
      if ((k == j || n[k - 1] == '/') && reference_from(p, i + 3, n, k)) return true;
      if (k == n.size()) return false;
    }
  }
  switch (p[i]) {
    case '*':
      for (size_t k = j;; ++k) {
        if (reference_from(p, i + 1, n, k)) return true;
        if (k == n.size() || n[k] == '/') return false;
      }
    case '?':
      return j < n.size() && n[j] != '/' && reference_from(p, i + 1, n, j + 1);
    case '[': {
      size_t end = 0;
      return j < n.size() && n[j] != '/' &&
             reference_set(p, i, static_cast<unsigned char>(n[j]), &end) &&
             reference_from(p, end, n, j + 1);
    }
    case '\\':
      ++i;
      break;
  }
  return j < n.size() && p[i] == n[j] && reference_from(p, i + 1, n, j + 1);
}

// The rules of repair/pattern.h, put another way: a pattern without '/' is
// one under "**/". A '!' is set aside, and the name taken without the "./"
// and '/' in front of the rest of it.
bool reference_matches(std::string_view pattern, std::string_view name) {
  if (check_pattern(pattern) != PatternError::none) return false;
  if (pattern[0] == '!') pattern.remove_prefix(1);
  while ((name.starts_with("./") && name.size() > 2) || (name.starts_with('/') && name.size() > 1))
    name.remove_prefix(name[0] == '/' ? 1 : 2);
  const bool directory = !name.empty() && name.back() == '/';
  if (directory) name.remove_suffix(1);
  std::string p(pattern);
  if (p.back() == '/') {
    if (!directory) return false;
    p.pop_back();
  }
  if (p.find('/') == std::string::npos)
    p = "**/" + p;
  else if (p[0] == '/')
    p.erase(0, 1);
  return reference_from(p, 0, name, 0);
}

// The name's last segment, a directory's with its '/'.
std::string_view last_segment(std::string_view name) {
  const size_t end = !name.empty() && name.back() == '/' ? name.size() - 1 : name.size();
  const size_t start = name.substr(0, end).rfind('/');
  return start == std::string_view::npos ? name : name.substr(start + 1);
}

void check_patterns(std::string_view pattern, std::string_view name) {
  const bool matches = name_matches(pattern, name);
  if (pattern.size() <= 12 && name.size() <= 12 && matches != reference_matches(pattern, name))
    fail("the matcher and the reference disagree");
  if (check_pattern(pattern) == PatternError::none && pattern.find('/') == std::string_view::npos &&
      matches != name_matches(pattern, last_segment(name)))
    fail("a pattern without '/' gives another answer for the last segment");
}

struct Counted {
  const uint8_t* bytes;
  uint64_t length;
  uint64_t read;
};

bool read_inside(void* context, uint64_t offset, uint8_t* into, size_t count) {
  Counted& c = *static_cast<Counted*>(context);
  if (offset > c.length || count > c.length - offset) fail("read outside the archive");
  if (count > 0) memcpy(into, c.bytes + offset, count);
  c.read += count;
  return true;
}

void check_contents(const uint8_t* data, size_t size) {
  Counted counted{data, size, 0};
  const ArchiveSource source{read_inside, &counted, size};
  Directory directory{};
  if (!find_directory(source, &directory)) return;
  // A copy of exactly the directory's bytes, so that AddressSanitizer sees
  // any read of an entry beyond them.
  const std::vector<uint8_t> bytes(data + directory.offset,
                                   data + directory.offset + directory.size);
  std::vector<size_t> entries;
  for (size_t at = 0; bytes.size() - at >= kDirectoryHeaderLen &&
                      le32(bytes.data() + at) == kDirectorySignature;) {
    const uint8_t* header = bytes.data() + at;
    const size_t len = kDirectoryHeaderLen + le16(header + kDirectoryNameLen) +
                       le16(header + kDirectoryExtraLen) + le16(header + kDirectoryCommentLen);
    if (len > bytes.size() - at) break;
    entries.push_back(at);
    at += len;
  }
  static ContentReader reader;
  std::vector<Content> first;
  for (size_t at : entries) {
    counted.read = 0;
    first.push_back(read_content(reader, source, directory.shift, bytes.data() + at));
    if (counted.read > kLocalHeaderLen + kMaxInflateInput) fail("an entry read beyond 64 KiB");
  }
  for (size_t i = entries.size(); i-- > 0;) {
    if (read_content(reader, source, directory.shift, bytes.data() + entries[i]) != first[i])
      fail("an entry read again gives another answer");
  }
}

// One run of the rules over `archive`: the archive as they write it, and
// how many entries they changed; false where the directory is refused.
bool run_rules(const std::vector<uint8_t>& archive, const Rules& rules, std::vector<uint8_t>* out,
               uint64_t* changed, std::vector<size_t>* headers) {
  Counted counted{archive.data(), archive.size(), 0};
  const ArchiveSource source{read_inside, &counted, archive.size()};
  Directory directory{};
  if (!find_directory(source, &directory)) return false;
  std::vector<uint8_t> bytes(archive.begin() + directory.offset,
                             archive.begin() + directory.offset + directory.size);
  const DirectoryCheck check = check_directory(bytes.data(), directory, source);
  if (!check.complete) return false;
  std::vector<EntryNote> notes(max_entries(directory.size));
  *changed = decide_directory(bytes.data(), directory, rules, source, notes.data());
  *out = archive;
  headers->clear();
  apply_notes(bytes.data(), directory, notes.data(), out->data(), out->size());
  for (uint64_t at = 0; at != directory.size; at += entry_length(bytes.data() + at))
    headers->push_back(directory.offset + at);
  std::copy(bytes.begin(), bytes.end(), out->begin() + directory.offset);
  return true;
}

// Where the local header of the directory header at `at` of `archive` lies
// with its name and extra field: false where they do not fit.
bool local_header(const std::vector<uint8_t>& archive, size_t at, size_t* local) {
  const uint8_t* header = archive.data() + at;
  // Where it lies, as the rules read it: the sizes do not matter.
  uint64_t uncompressed = 0, compressed = 0, offset = le32(header + kDirectoryLocalOffset);
  if (offset == kMax32 && !entry_sizes(header, &uncompressed, &compressed, &offset)) return false;
  Counted counted{archive.data(), archive.size(), 0};
  Directory directory{};
  if (!find_directory({read_inside, &counted, archive.size()}, &directory)) return false;
  offset += directory.shift;
  if (offset > archive.size() || archive.size() - offset < kLocalHeaderLen) return false;
  const uint8_t* l = archive.data() + offset;
  if (archive.size() - offset - kLocalHeaderLen <
      uint64_t{le16(l + kLocalNameLen)} + le16(l + kLocalExtraLen))
    return false;
  *local = static_cast<size_t>(offset);
  return true;
}

// Whether the names of the directory header at `at` and its local header agree.
bool names_agree(const std::vector<uint8_t>& archive, size_t at) {
  size_t local = 0;
  if (!local_header(archive, at, &local)) return false;
  const size_t len = le16(archive.data() + at + kDirectoryNameLen);
  return le16(archive.data() + local + kLocalNameLen) == len &&
         memcmp(archive.data() + at + kDirectoryHeaderLen, archive.data() + local + kLocalHeaderLen,
                len) == 0;
}

// Marks the bytes of a name at `name` (may change '\' to '/' only) and of
// the extra field after it.
void may_convert(std::vector<uint8_t>& may_change, std::vector<bool>& name_byte, size_t name,
                 size_t name_len, size_t extra_len) {
  for (size_t i = name; i < name + name_len; ++i) name_byte[i] = true;
  for (size_t i = name + name_len; i < name + name_len + extra_len; ++i) may_change[i] = true;
}

void check_rules(std::string_view pattern, const uint8_t* data, size_t size) {
  const std::vector<std::string_view> patterns = {pattern};
  const bool valid = check_pattern(pattern) == PatternError::none;
  const Rules rules{
      valid ? std::span<const std::string_view>(patterns) : std::span<const std::string_view>(),
      true};
  const std::vector<uint8_t> archive(data, data + size);
  std::vector<uint8_t> once, twice;
  std::vector<size_t> headers;
  uint64_t changed = 0;
  if (!run_rules(archive, rules, &once, &changed, &headers)) return;
  std::vector<uint8_t> may_change(size, false);
  std::vector<bool> name_byte(size, false);
  for (size_t at : headers) {
    for (size_t field : {kDirectoryHost, kDirectoryExternalAttrs, kDirectoryExternalAttrs + 1,
                         kDirectoryExternalAttrs + 2, kDirectoryExternalAttrs + 3})
      may_change[at + field] = true;
    const uint8_t* header = archive.data() + at;
    may_convert(may_change, name_byte, at + kDirectoryHeaderLen, le16(header + kDirectoryNameLen),
                le16(header + kDirectoryExtraLen));
    size_t local = 0;
    if (local_header(archive, at, &local))
      may_convert(may_change, name_byte, local + kLocalHeaderLen,
                  le16(archive.data() + local + kLocalNameLen),
                  le16(archive.data() + local + kLocalExtraLen));
  }
  for (size_t i = 0; i < size; ++i) {
    if (once[i] == archive[i] || may_change[i]) continue;
    if (!name_byte[i] || archive[i] != '\\' || once[i] != '/')
      fail("the rules changed a byte they must keep");
  }
  for (size_t at : headers)
    if (names_agree(archive, at) && !names_agree(once, at))
      fail("the rules left a local header's name other than its entry's");
  std::vector<size_t> again;
  if (!run_rules(once, rules, &twice, &changed, &again)) fail("the rules' output is refused");
  if (changed != 0 || twice != once) fail("a second run of the rules changes entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) {
    const size_t pattern_len = std::min<size_t>(data[0], size - 1);
    const char* text = reinterpret_cast<const char*>(data + 1);
    check_patterns({text, pattern_len}, {text + pattern_len, size - 1 - pattern_len});
    check_rules({text, pattern_len}, data, size);
  }
  check_contents(data, size);
  return 0;
}
