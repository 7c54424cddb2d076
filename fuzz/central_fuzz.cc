// SPDX-License-Identifier: MIT
// libFuzzer target for the central directory reader and --unix's rule set.
// For every input, taken as a whole archive, it checks that nothing outside
// the archive is asked for and that the check and its trace read only the
// directory; that deciding a complete directory by --unix's rule set and
// writing the decisions, as --unix does, changes only bytes 5 and 38-41 of
// its entries, to host 3 and a program's or a directory's attributes or
// those it recorded, a '\' of a name to '/' and its extra field; and
// that a second run on the repaired archive finds the same directory, passes
// and changes nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "repair/central.h"
#include "repair/le.h"
#include "repair/modes.h"
#include "tests/apply_notes.h"
#include "tests/trace_string.h"

namespace {

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

bool read_inside(void* context, uint64_t offset, uint8_t* into, size_t count) {
  const ArchiveBytes& archive = *static_cast<const ArchiveBytes*>(context);
  if (offset > archive.length || count > archive.length - offset) fail("read outside the archive");
  if (count > 0) memcpy(into, archive.bytes + offset, count);
  return true;
}

struct Run {
  bool found = false;
  Directory directory{};
  DirectoryCheck check{false, 0, 0, 0, 0};
  std::string trace;
  std::vector<uint8_t> before;  // the directory as read
  std::vector<uint8_t> after;   // as --unix writes it, when the check is complete
};

Run run(const std::vector<uint8_t>& archive) {
  Run r;
  ArchiveBytes memory{archive.data(), archive.size()};
  const ArchiveSource source{read_inside, &memory, memory.length};
  r.found = find_directory(source, &r.directory);
  if (!r.found) return r;
  const Directory& d = r.directory;
  if (d.size > archive.size() || d.offset > archive.size() - d.size)
    fail("directory outside the archive");
  // Exactly the directory's size, so that AddressSanitizer sees any access
  // beyond it.
  r.before.assign(archive.begin() + d.offset, archive.begin() + d.offset + d.size);
  r.check = check_directory(r.before.data(), d, source);
  static Trace trace;
  trace_reset(trace, append_to_string, &r.trace, NameEscape::as_stored);
  trace_directory(r.before.data(), d, r.check, trace);
  trace_flush(trace);
  r.after = r.before;
  if (r.check.complete) {
    // The signature is looked for in the archive alone (read_inside).
    directory_signature(r.before.data(), d, source);
    std::vector<EntryNote> notes(max_entries(d.size));
    if (decide_directory(r.before.data(), d, Rules{}, source, notes.data()) != r.check.changed)
      fail("the decisions and the check count other entries as changed");
    apply_notes(r.after.data(), d, notes.data());
  }
  return r;
}

// The real run changed only the allowed bytes of entries that the headers'
// own lengths lead to, each to host 3 and a mark; returns how many entries.
uint64_t check_marks(const Run& r) {
  const std::vector<uint8_t>& before = r.before;
  const std::vector<uint8_t>& after = r.after;
  uint64_t entries = 0, marked = 0;
  size_t at = 0;
  std::vector<bool> allowed(before.size(), false);
  for (; at != before.size(); ++entries) {
    const size_t start = at;
    const uint8_t* header = before.data() + start;
    if (before.size() - start < 46) fail("complete, but a header does not fit");
    at += 46 + le16(header + 28) + le16(header + 30) + le16(header + 32);
    if (at > before.size()) fail("complete, but a header runs past the directory");
    allowed[start + 5] = true;
    for (size_t i = 38; i < 42; ++i) allowed[start + i] = true;
    const size_t name_len = le16(header + 28);
    for (size_t i = start + 46 + name_len; i < start + 46 + name_len + le16(header + 30); ++i)
      allowed[i] = true;
    for (size_t i = start + 46; i < start + 46 + name_len; ++i) {
      if (before[i] != after[i] && (before[i] != '\\' || after[i] != '/'))
        fail("a name changed other than from '\\' to '/'");
      allowed[i] = true;
    }
    if (memcmp(header, after.data() + start, 46) == 0) continue;
    ++marked;
    const uint32_t mark = le32(after.data() + start + 38);
    if (after[start + 5] != 3 ||
        (mark != 0x81ED0000 && mark != 0x41ED0010 && mark != le32(header + 38)))
      fail("an entry changed to something other than a mark");
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !allowed[i])
      fail("a byte outside bytes 5, 38-41, names and extra fields changed");
  }
  if (entries != r.check.entries || entries != r.check.changed + r.check.kept)
    fail("counts disagree with the entries");
  if (marked > r.check.changed || r.check.changed_msdos > r.check.changed)
    fail("more entries changed than counted");
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> archive(data, data + size);
  const Run real = run(archive);
  if (!real.found) return 0;
  if (!real.check.complete) return 0;
  const uint64_t entries = check_marks(real);

  std::vector<uint8_t> repaired = archive;
  std::copy(real.after.begin(), real.after.end(), repaired.begin() + real.directory.offset);
  const Run second = run(repaired);
  if (!second.found || second.directory.offset != real.directory.offset ||
      second.directory.size != real.directory.size)
    fail("the second run finds another directory");
  if (!second.check.complete || second.check.changed != 0 || second.check.kept != entries ||
      second.after != second.before)
    fail("the second run changes something");
  return 0;
}
