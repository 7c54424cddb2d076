// SPDX-License-Identifier: MIT
#include "cli/walk-repair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cli/directory.h"
#include "repair/le.h"
#include "repair/modes.h"
#include "repair/walk.h"

namespace {

// The window the walk reads the archive through. Static, so that no run
// allocates it; it holds the longest head a record can have. One huge page
// where the system gives them (prepare_buffer).
constexpr size_t kWindow = 2 * 1024 * 1024;
static_assert(kWindow >= kLongestHead);
alignas(kBufferAlignment) uint8_t window[kWindow];

// An input of at most this many bytes (and no stream) keeps the window's
// small pages: the few it touches cost less than making a huge page.
constexpr uint64_t kSmallInput = 64 * 1024;

// The first read at a record the walk jumped to: a page, which holds the
// local header of an entry and usually the next one. Where the walk goes on
// less than a read past the end of the window (a directory, many small
// entries), each read is twice the one before, up to the whole window: a
// dense archive is read in a few large reads, and a large entry's data is
// skipped without being read.
constexpr size_t kFirstRead = 4096;

// The trace of the walk in the save goes into the trace's own buffer and
// is sent nowhere: nothing goes to standard output while the temporary file
// exists. A trace that outgrows the buffer is dropped, and the copy is
// walked again for it once the save is over.
void drop_trace(void* context, const char*, size_t) { *static_cast<bool*>(context) = true; }

// Walks the archive of `length` bytes in `file` through the window,
// tracing to `trace` unless it is null, and no further once `*dropped` is
// set where it is given. Where `patch`, the bytes the walk patched are
// written back to the file, one write for each window. Outcome: done,
// broken, read_failed or write_failed.
Outcome walk_file(Disk& disk, File file, uint64_t length, bool patch, Trace* trace,
                  EntryCounts* counts = nullptr, const bool* dropped = nullptr,
                  const WalkChanges* changes = nullptr) {
  WalkCursor w{.length = length};
  size_t read = kFirstRead;
  for (;;) {
    // A position past the end reads as zeros: an empty window there.
    const uint64_t start = std::min(w.at, length);
    const uint64_t count = std::min<uint64_t>(std::max(read, w.need), length - start);
    if (!read_all_at(disk, file, start, window, count)) return Outcome::read_failed;
    if (dropped != nullptr && *dropped) trace = nullptr;
    const WindowStop stop = walk_window(w, window, start, count, trace, counts, changes);
    if (patch && w.marked_to > w.marked_from &&
        !write_all_at(disk, file, start + w.marked_from, window + w.marked_from,
                      w.marked_to - w.marked_from))
      return Outcome::write_failed;
    if (stop == WindowStop::complete) return Outcome::done;
    if (stop == WindowStop::broken) return Outcome::broken;
    const uint64_t skipped = w.at - std::min(w.at, start + count);
    read = skipped < read ? std::min(2 * read, kWindow) : kFirstRead;
  }
}

// A central directory header the walk changed, for the list of changes: its
// offset, and its host and attributes before.
struct Changed {
  uint64_t at;
  uint32_t attributes;
  uint8_t host;
};

// The headers the walk changed, in a block that doubles as it fills.
struct ChangeList {
  Changed* items = nullptr;
  uint64_t count = 0;
  uint64_t capacity = 0;
  bool lost = false;  // a block could not be had
};

void note_change(void* context, uint64_t at, uint8_t host, uint32_t attributes) {
  ChangeList& list = *static_cast<ChangeList*>(context);
  if (list.lost) return;
  if (list.count == list.capacity) {
    const uint64_t capacity = list.capacity == 0 ? 1024 : 2 * list.capacity;
    void* grown = capacity > SIZE_MAX / sizeof(Changed)
                      ? nullptr
                      : realloc(list.items, static_cast<size_t>(capacity * sizeof(Changed)));
    if (grown == nullptr) {
      list.lost = true;
      return;
    }
    list.items = static_cast<Changed*>(grown);
    list.capacity = capacity;
  }
  list.items[list.count++] = {at, attributes, host};
}

// Lists each header of `list` to `trace`, its name read from the archive
// of `length` bytes in `file` (the walk changes no name); a name that runs
// past the end reads as zeros there, as in the trace. False where a read
// fails.
bool list_changes(Disk& disk, File file, uint64_t length, const ChangeList& list, Trace& trace) {
  for (uint64_t i = 0; i < list.count; ++i) {
    const Changed& c = list.items[i];
    const uint64_t head = std::min<uint64_t>(kDirectoryHeaderLen, length - c.at);
    memset(window, 0, kDirectoryHeaderLen);
    if (!read_all_at(disk, file, c.at, window, head)) return false;
    const uint16_t name_len = le16(window + kDirectoryNameLen);
    const uint64_t name_at = c.at + kDirectoryHeaderLen;
    const size_t present =
        static_cast<size_t>(std::min<uint64_t>(name_len, length - std::min(name_at, length)));
    if (!read_all_at(disk, file, name_at, window + kDirectoryHeaderLen, present)) return false;
    DirectoryEntry entry;
    entry.host = c.host;
    entry.attributes = c.attributes;
    report_change(trace, entry, window + kDirectoryHeaderLen, present, name_len - present,
                  decided(entry, Why::every_header));
  }
  return true;
}

// What the save holds, and what it leaves for the trace.
struct WalkCopy {
  const Input* input;
  uint64_t length = 0;  // copied; for too_large, the input's
  File copy = kNoFile;  // a second handle on the temporary file, past the save
  bool copied = false;
  uint8_t* held = nullptr;  // a stream that could not be copied, for the trace
  EntryCounts counts = {};
  // The input is closed once copied: on Windows a file still open cannot be
  // replaced, as -i replaces it.
  bool input_closed = false;
  // The walk in the save traces to `trace` unless it is null (-q), until
  // the text outgrows the trace's buffer (`dropped`).
  Trace* trace = nullptr;
  bool dropped = false;
  Outcome walked = Outcome::read_failed;  // the walk's outcome, once it ran
  WalkHints* hints = nullptr;             // where asked, of the copy before the walk
  ChangeList* changes = nullptr;          // where the changes are listed
};

// The copy of a stream failed to write: the stream, which cannot be read
// again, is held in memory to be walked for the trace, as the written part
// read back from the copy, the piece that failed, then the rest of the
// stream, up to one byte past the limit. Outcome: write_failed with w.held,
// too_large, read_failed or interrupted.
Outcome hold_stream(Disk& disk, Interrupts& interrupts, File copy, uint64_t piece, WalkCopy& w) {
  auto* bytes = static_cast<uint8_t*>(malloc(kWalkLimit + 1));
  if (bytes == nullptr) return Outcome::write_failed;
  Outcome outcome = Outcome::write_failed;
  uint64_t got = w.length + piece;
  if (read_all_at(disk, copy, 0, bytes, w.length)) {
    memcpy(bytes + w.length, window, piece);
    while (got <= kWalkLimit && outcome == Outcome::write_failed) {
      const int64_t n = interrupts.waiting()
                            ? -2
                            : disk.read(w.input->file, bytes + got,
                                        std::min(kWalkLimit + 1 - got, disk.max_transfer()));
      if (n == 0) break;
      if (n < 0) outcome = n == -2 ? Outcome::interrupted : Outcome::read_failed;
      if (n > 0) got += static_cast<uint64_t>(n);
    }
    if (got > kWalkLimit) outcome = Outcome::too_large;
  }
  w.length = std::min(got, kWalkLimit + 1);
  if (outcome == Outcome::write_failed)
    w.held = bytes;
  else
    free(bytes);
  return outcome;
}

// Copies a stream into `copy` a window at a time: to its end, or one byte
// past the limit (too_large, not written).
Outcome copy_stream(Disk& disk, Interrupts& interrupts, File copy, WalkCopy& w) {
  for (;;) {
    if (interrupts.waiting()) return Outcome::interrupted;
    const int64_t n =
        disk.read(w.input->file, window, std::min<uint64_t>(kWindow, disk.max_transfer()));
    if (n < 0) return Outcome::read_failed;
    if (n == 0) return Outcome::done;
    const auto piece = static_cast<uint64_t>(n);
    if (piece > kWalkLimit - w.length) {
      w.length = kWalkLimit + 1;
      return Outcome::too_large;
    }
    if (!write_all(disk, copy, window, piece)) return hold_stream(disk, interrupts, copy, piece, w);
    w.length += piece;
  }
}

// Fills the temporary file: the input copied, then walked and patched there.
// A change of the input after the copy never reaches the output: the walk
// reads the copy, which is what is put in place.
Outcome copy_and_walk(void* context, Disk& disk, Interrupts& interrupts, File file) {
  WalkCopy& w = *static_cast<WalkCopy*>(context);
  const Outcome copied = w.input->sized ? copy_input(disk, interrupts, *w.input, file, &w.length)
                                        : copy_stream(disk, interrupts, file, w);
  if (copied != Outcome::done) return copied;
  if ((w.copy = disk.duplicate(file)) == kNoFile) return Outcome::write_failed;
  w.copied = true;
  close_input(disk, *w.input);
  w.input_closed = true;
  if (w.hints != nullptr) *w.hints = walk_hints(disk, file, w.length);
  const WalkChanges changes = {note_change, w.changes};
  w.walked = walk_file(disk, file, w.length, true, w.trace, &w.counts, &w.dropped,
                       w.changes != nullptr ? &changes : nullptr);
  if (w.changes != nullptr && w.changes->lost) return Outcome::out_of_memory;
  return w.walked;
}

// The output could not be made or filled before the walk: the input, walked
// where it lies, gives the trace (unless `trace` is null) and the outcome
// that it would have had, read_failed where it no longer holds its length.
Outcome walk_input(Disk& disk, const Input& in, Outcome failed, Trace* trace, WalkHints* hints) {
  uint8_t last;
  if (in.length > 0 && !read_all_at(disk, in.file, in.length - 1, &last, 1))
    return Outcome::read_failed;
  const Outcome checked = walk_file(disk, in.file, in.length, false, nullptr);
  if (checked == Outcome::read_failed) return checked;
  if (trace != nullptr) walk_file(disk, in.file, in.length, false, trace);
  if (hints != nullptr) *hints = walk_hints(disk, in.file, in.length);
  return checked == Outcome::broken ? checked : failed;
}

}  // namespace

Outcome repair_walk(Disk& disk, Interrupts& interrupts, const PathChar* input,
                    const Destination& output, Trace& trace, uint64_t* length, EntryCounts* counts,
                    WalkHints* hints, WalkReport report) {
  Input in;
  Outcome outcome = open_input(disk, input, output, &in);
  if (outcome != Outcome::done) return outcome;
  if (!in.sized || in.length > kSmallInput) prepare_buffer(window, kWindow);
  // What the trace holds already goes out now, before any file is made.
  trace_flush(trace);
  const TraceSink sink = trace.sink;
  void* const sink_context = trace.context;
  // A trace that goes nowhere (-q) is not made at all; nor where the
  // changes are listed instead.
  const bool records = sink != nullptr && report == WalkReport::records;
  ChangeList changes;
  WalkCopy w{.input = &in,
             .trace = records ? &trace : nullptr,
             .hints = hints,
             .changes = sink != nullptr && report == WalkReport::changes ? &changes : nullptr};
  trace.sink = drop_trace;
  trace.context = &w.dropped;
  if (in.sized && in.length > kWalkLimit) {
    // Refused before anything is made.
    w.length = in.length;
    outcome = Outcome::too_large;
  } else {
    outcome = save_to(disk, interrupts, output, copy_and_walk, &w);
  }
  *length = w.length;
  trace.sink = sink;
  trace.context = sink_context;
  // Traced only now, with no temporary file left and no interrupt held: a
  // standard output that nobody reads blocks the trace, not the end of the
  // run by a signal. The trace's buffer holds the whole trace where the walk
  // ran to its end or to the record it broke on and the text fitted; else
  // the copy is walked again through its second handle, whether it was put
  // in place or removed.
  const bool whole = !w.dropped && (w.walked == Outcome::done || w.walked == Outcome::broken);
  if (!w.copied || !whole) trace.used = 0;
  // The list of changes goes out where the output is in place; a list that
  // cannot be read back is cut short, the output being what counts.
  if (w.copied) {
    if (!whole && records) walk_file(disk, w.copy, w.length, false, &trace);
    if (outcome == Outcome::done && w.changes != nullptr)
      list_changes(disk, w.copy, w.length, changes, trace);
    disk.close(w.copy);
  } else if (outcome == Outcome::write_failed && in.sized) {
    outcome = walk_input(disk, in, outcome, records ? &trace : nullptr, hints);
  } else if (w.held != nullptr) {
    if (hints != nullptr) *hints = walk_hints(w.held, w.length);
    static Trace nowhere;
    if (!records) trace_reset(nowhere, nullptr, nullptr, NameEscape::as_stored);
    if (walk_records(w.held, w.length, records ? trace : nowhere) == WalkOutcome::walk_broken)
      outcome = Outcome::broken;
    free(w.held);
  }
  free(changes.items);
  if (!w.input_closed) close_input(disk, in);
  *counts = w.counts;
  return outcome;
}
