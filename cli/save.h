// SPDX-License-Identifier: MIT
// Opening the input, copying it, and saving a file all or nothing: the
// policy in save.cc, over the file primitives of disk.h and the interrupts
// of interrupts.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/disk.h"
#include "cli/interrupts.h"
#include "cli/outcome.h"

// The input path that stands for standard input (`-` among the archives of
// an option run): read as a stream, to its end, and never closed.
inline constexpr const PathChar* kStandardInput = nullptr;

// Where a repaired archive goes.
enum class Target {
  file,             // the file at `path`, made all or nothing (save_with)
  in_place,         // the input at `path`, replaced all or nothing, its mode and owner kept
  standard_output,  // made whole in a scratch file, then copied out
};

struct Destination {
  Target target = Target::file;
  const PathChar* path = nullptr;  // for file and in_place
  // For a file: the input of the repair, which the save never writes: where
  // `path` or its links lead to it, what stands at `path` is replaced.
  const PathChar* input = nullptr;
};

// Fills `file`, a new empty file open for reading and writing, through
// `disk`, giving up where `interrupts` has one waiting: Outcome::done, or
// the outcome that stops the save.
using Fill = Outcome (*)(void* context, Disk& disk, Interrupts& interrupts, File file);

// Makes the file at `path` all or nothing: a temporary file in the same
// directory, filled by `fill`, replaces `path` only once it is complete and
// closed. Interrupts are held while the temporary file exists. Unless done,
// no temporary file remains and a file already at `path` is left as it was;
// the outcome is fill's, or write_failed where the file could not be made,
// closed or put in place.
Outcome save_with(Disk& disk, Interrupts& interrupts, const PathChar* path, Fill fill,
                  void* context);

// Makes the repaired archive at `to` through `fill`, never replacing what
// is not a regular file. A file or the input in place is found through its
// links: the file at their end is replaced with save_with and the links
// stay, but for a file that is the destination's input, where the link
// itself is replaced. In place, the copy is synced before it replaces the
// input and the folder after (unsynced_folder()). It keeps the permission bits of a file already
// there; in place, also its owner and group where the process may set them, and its whole mode. A
// directory there fails the save before anything is made. A device or FIFO at a file's path is
// written into once the archive is whole, as standard output is; in place it is refused
// (not_regular). For standard output, `fill` makes it whole in a scratch file in the temporary
// directory, which is copied out only once complete, so that a failure
// writes nothing there; the scratch file is gone on every way out.
// Outcome: fill's, or write_failed where the file could not be made or put
// in place, or the copy out failed.
Outcome save_to(Disk& disk, Interrupts& interrupts, const Destination& to, Fill fill,
                void* context);

// The copy beside an input goes to the input's path with this appended.
constexpr std::string_view kOutputSuffix = ".fixed.zip";

// Room for the path beside an input in the run without options, its
// terminating NUL included: input paths of up to 245 characters (bytes;
// UTF-16 code units on Windows). A run with options has kPathCapacity, any
// path the system takes.
constexpr size_t kOutputPathCapacity = 256;
constexpr size_t kInputPathMax = kOutputPathCapacity - kOutputSuffix.size() - 1;

// Writes the path beside `input` into `output`, of `capacity` units; false
// where it would not fit.
bool path_beside(const PathChar* input, PathChar* output, size_t capacity);

// Whether `to` is a file that is the input at `input` (kStandardInput:
// standard input, never a file) under another name: a save there would
// replace the input through the temporary file.
bool is_input(Disk& disk, const Destination& to, const PathChar* input);

// What a failed open or save could not use, for its message.
enum class Place {
  input,            // the input at `path`; kStandardInput for standard input
  output,           // the output at `path`, as the destination names it
  scratch,          // the folder for scratch files at `path`; nullptr where unknown
  standard_output,  //
  folder,           // the folder at `path` of a file put in place
};

struct Failure {
  Place place = Place::input;
  const PathChar* path = nullptr;
  int error = 0;  // the system's error code (Disk::error), 0 where it gave none
};

// Why the last open or save failed, as its outcome says: set anew by
// open_input and open_sized_input. The path lives as long as the call's
// arguments, the scratch folder's until the next save.
const Failure& last_failure();

// The folder whose sync failed after the last save_to put the input in
// place (the save is done; a power cut may yet undo the move), with the
// system's error; its path is nullptr where none failed. The path lives
// until the next save.
const Failure& unsynced_folder();

// The copy of an input moves at most this much a step, through a buffer of
// this size where it reads and writes.
constexpr uint64_t kCopyStep = 4 * 1024 * 1024;

// An input open to be copied: a file with a length, or a stream read to its
// end.
struct Input {
  File file;
  bool sized;
  uint64_t length;        // of a sized file
  bool standard = false;  // standard input, which close_input leaves open
};

// Opens the file at `path` as an input: done (close_input after), not_found,
// or read_failed for a disk file without a length. kStandardInput is a
// stream.
Outcome open_input(Disk& disk, const PathChar* path, Input* input);

// Opens `path` as open_input does, as the input of a repair into `to`:
// in place, a path that names no regular file (links followed) is refused
// first with not_regular, before it is opened, which for a FIFO would wait
// for a writer.
Outcome open_input(Disk& disk, const PathChar* path, const Destination& to, Input* input);

// Opens `path` as open_input does, but a stream (standard input, a pipe) is
// first read to its end into a scratch file, which is the input then: for a
// reader that needs the input's length and reads at offsets only (the
// scratch file's position is left at its end). Outcome: as
// open_input's, read_failed where the stream cannot be read, write_failed
// where the scratch file cannot be made or written.
Outcome open_sized_input(Disk& disk, Interrupts& interrupts, const PathChar* path, Input* input);
void close_input(Disk& disk, const Input& input);

// Copies `input` from its position into `to` (inside the kernel where the
// system offers that): input.length bytes, fewer being a failed read, or a
// stream to its end; *copied is the count. Outcome: done, read_failed,
// write_failed, or interrupted where a held interrupt is waiting, so that it
// takes effect after a step rather than after a copy of any length.
Outcome copy_input(Disk& disk, Interrupts& interrupts, const Input& input, File to,
                   uint64_t* copied);
