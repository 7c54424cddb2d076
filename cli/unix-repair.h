// SPDX-License-Identifier: MIT
// The repair of -u, --unix: finds the entries from the central directory, as
// extractors do, and marks those that record no Unix mode so that every
// extractor applies one. Made in a copy of the input, whatever its size; the
// driver prints the message of the outcome.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/save.h"
#include "repair/central.h"
#include "repair/counts.h"
#include "repair/modes.h"
#include "repair/trace.h"

// Copies `input` (kStandardInput: standard input) through `disk` into the
// save's temporary file for `output`, marks the copy's central directory
// entries as `rules` decide (without rules, those that record no Unix mode)
// and puts the copy at `output` (save_to, which holds `interrupts`); then
// traces the entries that passed their checks to `trace` (not flushed).
// Outcome: as open_input and save_with (save.h), broken where the directory
// is refused, signed_zip where a signature covers it (directory_signature),
// out_of_memory where it cannot be held. Without rules and where
// `kept_programs` is given, it gets the count of entries kept without an
// execute bit whose content is a program. Where the directory was decided,
// `counts` gets the entries changed and kept (with -g, the files the index
// gave a mode and the others). With `list`, the trace is instead the list of
// the entries changed, as --check lists them (report_changes), and only
// where the output is in place.
Outcome repair_unix(Disk& disk, Interrupts& interrupts, const PathChar* input,
                    const Destination& output, const Rules& rules, Trace& trace,
                    uint64_t* kept_programs = nullptr, EntryCounts* counts = nullptr,
                    bool list = false);

// --check: reads `input` through `disk` where it lies and writes nothing.
// Reports to `report` (not flushed) every entry that `rules` would change;
// `counts` gets how many would change and how many would be kept. Outcome:
// done, or as repair_unix's where it would fail. Standard input
// (kStandardInput) or another stream is first read into a scratch file,
// made with `interrupts` held (open_sized_input). Where `json_archive` is
// given, the report is JSON Lines naming that archive (report_changes).
Outcome check_archive(Disk& disk, Interrupts& interrupts, const PathChar* input, const Rules& rules,
                      Trace& report, EntryCounts* counts,
                      const std::string_view* json_archive = nullptr);
