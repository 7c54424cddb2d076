// SPDX-License-Identifier: MIT
#include "repair/trace.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_control(uint8_t c) { return c < 0x20 || c == 0x7F; }

void put_byte(Trace& trace, char c) {
  if (trace.used == kTraceBufferSize) trace_flush(trace);
  trace.buffer[trace.used++] = c;
}

// Bytes that stand for themselves.
void put_bytes(Trace& trace, const char* bytes, size_t count) {
  while (count > 0) {
    if (trace.used == kTraceBufferSize) trace_flush(trace);
    size_t n = std::min(count, kTraceBufferSize - trace.used);
    memcpy(trace.buffer + trace.used, bytes, n);
    trace.used += n;
    bytes += n;
    count -= n;
  }
}

void put_zeros(Trace& trace, uint64_t count) {
  if (trace.caret_controls) {
    for (; count > 0; --count) {
      put_byte(trace, '^');
      put_byte(trace, '@');
    }
    return;
  }
  while (count > 0) {
    if (trace.used == kTraceBufferSize) trace_flush(trace);
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, kTraceBufferSize - trace.used));
    memset(trace.buffer + trace.used, 0, n);
    trace.used += n;
    count -= n;
  }
}

void put_caret(Trace& trace, const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    // A run of bytes that stand for themselves goes in at once.
    size_t run = i;
    while (run < count && !is_control(bytes[run])) ++run;
    put_bytes(trace, reinterpret_cast<const char*>(bytes + i), run - i);
    if (run == count) return;
    put_byte(trace, '^');
    put_byte(trace, static_cast<char>(bytes[run] ^ 0x40));  // 00 -> @, 1B -> [, 7F -> ?
    i = run + 1;
  }
}

}  // namespace

void trace_reset(Trace& trace, TraceSink sink, void* context, bool caret_controls) {
  trace.sink = sink;
  trace.context = context;
  trace.caret_controls = caret_controls;
  trace.used = 0;
}

void trace_text_slow(Trace& trace, std::string_view text) {
  put_bytes(trace, text.data(), text.size());
}

void trace_name(Trace& trace, const uint8_t* bytes, size_t present, uint64_t missing) {
  if (trace.caret_controls)
    put_caret(trace, bytes, present);
  else
    trace_text(trace, std::string_view(reinterpret_cast<const char*>(bytes), present));
  put_zeros(trace, missing);
}

void trace_flush(Trace& trace) {
  if (trace.used > 0 && trace.sink != nullptr) trace.sink(trace.context, trace.buffer, trace.used);
  trace.used = 0;
}
