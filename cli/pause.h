// SPDX-License-Identifier: MIT
// The key wait that ends a run, so that a console window stays open until
// its user has read the last message. Platform variants: pause-posix.cc,
// pause-win32.cc.
#pragma once

#include <string_view>

// Shows `prompt` on the messages' stream, then waits for one key press on
// the console itself, never on standard input; where the messages' stream
// is a file or a pipe, the console shows `on_console`, the prompt in its own
// character set. Without a console it returns at once, after the prompt
// unless `only_with_console`: then the prompt is shown where a key can be
// pressed alone, never in a redirected stream.
void wait_for_key(std::string_view prompt, std::string_view on_console, bool only_with_console);

// How many processes share this process's console: on Windows, 1 where the
// console was opened for this process alone (started from Explorer, a menu
// or a shortcut), more where it belongs to a shell; 0 on POSIX systems and
// wherever the count cannot be had.
unsigned console_process_count();
