// SPDX-License-Identifier: MIT
// Buffered trace text: the walk appends its lines here, and the buffer goes
// to its sink when it fills and when it is flushed, a system call per block
// rather than per byte. Whatever else reaches the same output (the driver's
// messages and key prompt) does not pass through the buffer: it follows the
// trace only because the driver flushes the trace before writing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr size_t kTraceBufferSize = 64 * 1024;

// Receives each full buffer. A sink that cannot deliver drops the text; the
// run goes on, since its outcome is the repaired file, not the trace.
using TraceSink = void (*)(void* context, const char* bytes, size_t count);

// How the bytes of archive names are shown. On a terminal a crafted name
// must not drive it (ESC or CSI would start a control sequence), so control
// characters are shown as `cat -v` shows them rather than sent; output that
// is redirected gets the names as stored.
enum class NameEscape {
  as_stored,  // every byte as it is
  // C0 controls and DEL in caret notation: ^@ for 00, ^[ for 1B, ^? for 7F.
  caret,
  // Also the C1 controls U+0080 to U+009F, which a UTF-8 terminal takes from
  // C2 80 to C2 9F: each byte in M- notation, C2 9B as M-BM-^[. In another
  // character set (Shift_JIS) those bytes are text and stay.
  caret_utf8_c1,
};

struct Trace {
  TraceSink sink = nullptr;
  void* context = nullptr;
  NameEscape escape = NameEscape::as_stored;
  size_t used = 0;
  char buffer[kTraceBufferSize];
};

// Points the trace at `sink` (called with `context`) and empties its buffer,
// dropping any text not yet flushed: the start of every use of a Trace.
void trace_reset(Trace& trace, TraceSink sink, void* context, NameEscape escape);

// Appends text that stands for itself. Inline, so that a fixed text of known
// length becomes a few moves while the buffer has room for it.
void trace_text_slow(Trace& trace, std::string_view text);
inline void trace_text(Trace& trace, std::string_view text) {
  if (text.size() > kTraceBufferSize - trace.used) return trace_text_slow(trace, text);
  memcpy(trace.buffer + trace.used, text.data(), text.size());
  trace.used += text.size();
}

// Appends an archive name, escaped as the trace's NameEscape says: its
// `present` bytes, then `missing` zero bytes for the part that lies past the
// end of the archive.
void trace_name(Trace& trace, const uint8_t* bytes, size_t present, uint64_t missing);

// `n` in decimal, written at the end of `digits`: the view of it there.
std::string_view decimal(uint64_t n, char (&digits)[20]);

// Appends a count in decimal.
void trace_count(Trace& trace, uint64_t n);

void trace_flush(Trace& trace);
