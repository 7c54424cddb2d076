// SPDX-License-Identifier: MIT
// The content test: whether an entry's data starts as a program does. A
// program starts with "#!" (a script), an ELF header (7F 'E' 'L' 'F') or a
// Mach-O header (FE ED FA CE, FE ED FA CF, CE FA ED FE, CF FA ED FE, or the
// universal CA FE BA BE / CA FE BA BF followed by a big-endian count of
// architectures below 20: a Java class file, which starts with CA FE BA BE
// too, has its version there, 45 or more). An empty entry is no program.
//
// The data is found through the entry's local header, at the offset that
// its central directory entry states (plus the archive's shift), past the
// local header's own name and extra field. Its method, flags and compressed
// size come from the central directory entry, since a writer that streams
// leaves the local sizes 0. Stored data is read as it is, deflated data is
// inflated only as far as its first 8 bytes, from 64 KiB of compressed data
// at most. Any other method, an encrypted entry, a local header outside the
// archive, data that the entry's compressed size does not hold, a deflate
// stream that is corrupt or ends before those bytes: the entry is not read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "repair/central.h"

enum class Content {
  program,
  not_program,
  not_read,  // left to the name patterns alone
};

// The compressed data is read in blocks of this size, up to kMaxInflateInput:
// the first bytes of an entry rarely need more than the first block.
constexpr size_t kContentBlockLen = 4096;
constexpr size_t kMaxInflateInput = 64 * 1024;

// Room for zlib's inflater state, which only content.cc knows as such.
constexpr size_t kInflaterRoom = 16 * sizeof(void*);

// What read_content keeps from one entry to the next: the inflater, set up
// at the first deflated entry and reset for each after it, and the input
// block. end_content frees the inflater's memory.
struct ContentReader {
  alignas(std::max_align_t) unsigned char inflater[kInflaterRoom];
  bool inflating = false;
  uint8_t block[kContentBlockLen];
};

// `entry` is a central directory entry whose name, extra field and comment
// lie in memory after it (the caller has checked the lengths). `shift` is
// the length of what stands in front of the archive (Directory::shift).
Content read_content(ContentReader& reader, const ArchiveSource& archive, uint64_t shift,
                     const uint8_t* entry);

void end_content(ContentReader& reader);
