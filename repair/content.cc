// SPDX-License-Identifier: MIT
#include "repair/content.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "repair/le.h"
#include "repair/zip.h"

namespace {

// The bytes that tell a program.
constexpr size_t kHeadLen = 8;
constexpr uint8_t kScript[] = {'#', '!'};
constexpr uint8_t kElf[] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kMachO[][4] = {
    {0xFE, 0xED, 0xFA, 0xCE},  // 32-bit, big-endian
    {0xFE, 0xED, 0xFA, 0xCF},  // 64-bit, big-endian
    {0xCE, 0xFA, 0xED, 0xFE},  // 32-bit, little-endian
    {0xCF, 0xFA, 0xED, 0xFE},  // 64-bit, little-endian
};
// Universal (fat) binaries, 32- and 64-bit headers; a big-endian count of
// architectures follows.
constexpr uint8_t kUniversal[][4] = {{0xCA, 0xFE, 0xBA, 0xBE}, {0xCA, 0xFE, 0xBA, 0xBF}};
// A Java class file's major version stands where a universal binary's count
// does: 45 (Java 1.0) or more, where no universal binary has 20 architectures.
constexpr uint32_t kMaxArchitectures = 19;

bool starts_with(std::span<const uint8_t> head, std::span<const uint8_t> magic) {
  return head.size() >= magic.size() && memcmp(head.data(), magic.data(), magic.size()) == 0;
}

bool is_program(std::span<const uint8_t> head) {
  if (starts_with(head, kScript) || starts_with(head, kElf)) return true;
  for (const auto& magic : kMachO) {
    if (starts_with(head, magic)) return true;
  }
  for (const auto& magic : kUniversal) {
    if (starts_with(head, magic) && head.size() >= 8) {
      const uint32_t count =
          static_cast<uint32_t>(head[4]) << 24 | head[5] << 16 | head[6] << 8 | head[7];
      return count <= kMaxArchitectures;
    }
  }
  return false;
}

static_assert(sizeof(z_stream) <= kInflaterRoom && alignof(z_stream) <= alignof(std::max_align_t));

// The inflater in the reader's room for it, once it is made there.
z_stream& inflater_of(ContentReader& reader) {
  return *std::launder(reinterpret_cast<z_stream*>(reader.inflater));
}

bool read_at(const ArchiveSource& archive, uint64_t offset, uint8_t* into, size_t count) {
  if (offset > archive.length || count > archive.length - offset) return false;
  return archive.read(archive.context, offset, into, count);
}

// Inflates the first bytes of the raw deflate stream of `compressed` bytes
// at `at` into head: false when the stream is corrupt or its data (or
// kMaxInflateInput) ends before kHeadLen bytes or the stream's end.
bool inflate_head(ContentReader& reader, const ArchiveSource& archive, uint64_t at,
                  uint64_t compressed, uint8_t (&head)[kHeadLen], size_t* got) {
  if (!reader.inflating) {
    z_stream* made = new (reader.inflater) z_stream{};
    if (inflateInit2(made, -MAX_WBITS) != Z_OK) return false;
    reader.inflating = true;
  } else if (inflateReset(&inflater_of(reader)) != Z_OK) {
    return false;
  }
  z_stream& s = inflater_of(reader);
  s.next_out = head;
  s.avail_out = kHeadLen;
  s.avail_in = 0;
  uint64_t left = std::min<uint64_t>(compressed, kMaxInflateInput);
  for (;;) {
    if (s.avail_in == 0) {
      if (left == 0) return false;
      const size_t len = static_cast<size_t>(std::min<uint64_t>(left, kContentBlockLen));
      if (!read_at(archive, at, reader.block, len)) return false;
      at += len;
      left -= len;
      s.next_in = reader.block;
      s.avail_in = static_cast<uInt>(len);
    }
    const int status = inflate(&s, Z_NO_FLUSH);
    if (status == Z_STREAM_END || (status == Z_OK && s.avail_out == 0)) break;
    // With input and room for output, inflate either progresses or fails.
    if (status != Z_OK && !(status == Z_BUF_ERROR && s.avail_in == 0)) return false;
  }
  *got = kHeadLen - s.avail_out;
  return true;
}

}  // namespace

Content read_content(ContentReader& reader, const ArchiveSource& archive, uint64_t shift,
                     const uint8_t* entry) {
  const uint16_t method = le16(entry + kDirectoryMethod);
  if ((le16(entry + kDirectoryFlags) & kFlagEncrypted) ||
      (method != kMethodStored && method != kMethodDeflated))
    return Content::not_read;
  uint64_t uncompressed = 0, compressed = 0, offset = 0;
  if (!entry_sizes(entry, &uncompressed, &compressed, &offset)) return Content::not_read;
  if (offset > archive.length || shift > archive.length - offset) return Content::not_read;
  const uint64_t local_at = offset + shift;
  uint8_t local[kLocalHeaderLen];
  if (!read_at(archive, local_at, local, kLocalHeaderLen) || le32(local) != kLocalSignature)
    return Content::not_read;
  const uint64_t data_at =
      local_at + kLocalHeaderLen + le16(local + kLocalNameLen) + le16(local + kLocalExtraLen);
  if (data_at > archive.length || compressed > archive.length - data_at) return Content::not_read;

  uint8_t head[kHeadLen];
  size_t got = static_cast<size_t>(std::min<uint64_t>(compressed, kHeadLen));
  if (method == kMethodStored ? !read_at(archive, data_at, head, got)
                              : !inflate_head(reader, archive, data_at, compressed, head, &got))
    return Content::not_read;
  return is_program({head, got}) ? Content::program : Content::not_program;
}

void end_content(ContentReader& reader) {
  if (reader.inflating) inflateEnd(&inflater_of(reader));
  reader.inflating = false;
}
