// SPDX-License-Identifier: MIT
// The key wait that ends every run, so that a console window stays open until
// its user has read the last message. Platform variants: pause-posix.cc,
// pause-win32.cc.
#pragma once

#include <string_view>

#include "cli/messages.h"
#include "cli/output.h"

// Prints the key prompt `prompt` (in `form`), then waits for one key press on the console itself,
// never on standard input; where standard output is redirected, the console
// shows the prompt too. Without a console it returns at once, after the
// prompt unless `only_with_console`: then the prompt is shown on the console
// alone, never in a redirected stream, and nothing where no key can be
// pressed.
void wait_for_key(std::string_view prompt = kKeyPrompt, TextForm form = TextForm::stored,
                  bool only_with_console = false);

// How many processes share this process's console: on Windows, 1 where the
// console was opened for this process alone (started from Explorer, a menu
// or a shortcut), more where it belongs to a shell; 0 on POSIX systems and
// wherever the count cannot be had.
unsigned console_process_count();
