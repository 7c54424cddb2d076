// Standard output, the one channel for every message, the trace and the
// key prompt. Platform variants: output-posix.cc, output-win32.cc.
#pragma once

#include <cstddef>

// Prepares standard output for the run and tells whether it is a terminal.
bool output_start();

// Writes the bytes as they are (plus the platform's line-end convention).
// A failed write drops the text: the run goes on to save the archive.
void output_write(const char* bytes, size_t count);
