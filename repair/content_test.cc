// SPDX-License-Identifier: MIT
#include "repair/content.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/archives.h"

namespace {

using namespace std::string_literals;

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kBzip2 = 12;
constexpr uint16_t kLzma = 14;

// Raw deflate, as an archive holds it: fixed Huffman codes (Z_FIXED) or
// zlib's choice, dynamic codes for data as varied as the tail below.
std::string deflate_raw(const std::string& data, int strategy) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// The type of a deflate stream's first block: 1 fixed, 2 dynamic codes.
int first_block_type(const std::string& stream) { return static_cast<uint8_t>(stream[0]) >> 1 & 3; }

// `count` empty stored blocks that are not the last, 5 bytes each, before
// any data: the inflater must go through them before the first byte comes.
std::string empty_stored_blocks(size_t count) {
  std::string blocks;
  for (size_t i = 0; i < count; ++i) blocks += "\x00\x00\x00\xff\xff"s;
  return blocks;
}

// 4 KiB of letters from a linear congruential generator: after a magic
// number, enough for zlib to choose dynamic codes.
std::string tail() {
  std::string t;
  uint32_t x = 1;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245 + 12345;
    t += static_cast<char>('a' + (x >> 16) % 26);
  }
  return t;
}

struct Entry {
  std::string data;  // as stored: compressed where the method compresses
  uint16_t method = kStored;
  uint16_t flags = 0;
  std::string stub = "";    // bytes in front of the archive
  bool zip64 = false;       // sizes and offset in a zip64 extra field
  bool descriptor = false;  // the local header's sizes 0, as a streaming writer leaves them
  std::string local_extra = "";
};

struct Archive {
  std::string bytes;
  size_t entry_at;  // where the central directory entry is
};

// One entry's local header, data and central directory entry.
Archive build(const Entry& e) {
  const std::string name = "entry";
  const uint32_t size = static_cast<uint32_t>(e.data.size());
  Archive a;
  std::string& s = a.bytes;
  s = e.stub;
  s += "PK\x03\x04"s;
  put16(s, 20);
  put16(s, e.flags | (e.descriptor ? 8 : 0));
  put16(s, e.method);
  put32(s, 0);  // time, date
  put32(s, 0);  // CRC-32
  put32(s, e.descriptor ? 0 : size);
  put32(s, e.descriptor ? 0 : size);
  put16(s, static_cast<uint32_t>(name.size()));
  put16(s, static_cast<uint32_t>(e.local_extra.size()));
  s += name + e.local_extra + e.data;
  std::string extra;
  if (e.zip64) {
    put16(extra, 0x0001);
    put16(extra, 24);
    put64(extra, 0x1000);  // uncompressed size: not what is read
    put64(extra, size);
    put64(extra, 0);
  }
  a.entry_at = s.size();
  s += "PK\x01\x02"s;
  put16(s, 0x031E);
  put16(s, 45);
  put16(s, e.flags | (e.descriptor ? 8 : 0));
  put16(s, e.method);
  put32(s, 0);
  put32(s, 0);
  put32(s, e.zip64 ? 0xFFFFFFFF : size);
  put32(s, e.zip64 ? 0xFFFFFFFF : 0x1000);
  put16(s, static_cast<uint32_t>(name.size()));
  put16(s, static_cast<uint32_t>(extra.size()));
  put16(s, 0);  // comment length
  put16(s, 0);  // disk
  put16(s, 0);  // internal attributes
  put32(s, 0);  // external attributes
  put32(s, e.zip64 ? 0xFFFFFFFF : 0);
  s += name + extra;
  return a;
}

// A source over an archive in memory that fails the test on any read
// outside it and counts the bytes asked for.
struct Counted {
  ArchiveBytes memory;
  uint64_t bytes_read = 0;
  bool fail = false;  // every read fails, as on an I/O error
};

bool counted_read(void* context, uint64_t offset, uint8_t* into, size_t count) {
  Counted& c = *static_cast<Counted*>(context);
  if (offset > c.memory.length || count > c.memory.length - offset) {
    ADD_FAILURE() << "read of " << count << " bytes at " << offset << " outside the archive";
    return false;
  }
  c.bytes_read += count;
  if (c.fail) return false;
  memcpy(into, c.memory.bytes + offset, count);
  return true;
}

class ReadContent : public testing::Test {
 protected:
  ~ReadContent() override { end_content(reader_); }

  Content read(const Archive& a, uint64_t shift = 0, bool fail = false) {
    counted_ = Counted{{reinterpret_cast<const uint8_t*>(a.bytes.data()), a.bytes.size()}, 0, fail};
    const ArchiveSource source{counted_read, &counted_, a.bytes.size()};
    return read_content(reader_, source, shift,
                        reinterpret_cast<const uint8_t*>(a.bytes.data()) + a.entry_at);
  }

  ContentReader reader_;
  Counted counted_{};
};

struct Kind {
  const char* label;
  std::string bytes;
  Content expected;
};

// Contents, each after an empty stored block run, stored, and deflated with
// both kinds of codes; one reader goes through them all, reset each time.
TEST_F(ReadContent, ContentsByMethod) {
  const Kind kinds[] = {
      {"script", "#!/bin/sh\necho\n", Content::program},
      {"script, the two bytes alone", "#!", Content::program},
      {"ELF", "\x7f\x45LF\x02\x01\x01\x00"s, Content::program},
      {"Mach-O 32-bit big-endian", "\xfe\xed\xfa\xce\x00\x00\x00\x12"s, Content::program},
      {"Mach-O 64-bit big-endian", "\xfe\xed\xfa\xcf\x01\x00\x00\x07"s, Content::program},
      {"Mach-O 32-bit little-endian", "\xce\xfa\xed\xfe\x07\x00\x00\x00"s, Content::program},
      {"Mach-O 64-bit little-endian", "\xcf\xfa\xed\xfe\x0c\x00\x00\x01"s, Content::program},
      {"universal, 2 architectures", "\xca\xfe\xba\xbe\x00\x00\x00\x02"s, Content::program},
      {"universal 64-bit, 2 architectures", "\xca\xfe\xba\xbf\x00\x00\x00\x02"s, Content::program},
      {"universal, 19 architectures", "\xca\xfe\xba\xbe\x00\x00\x00\x13"s, Content::program},
      {"universal magic, 20", "\xca\xfe\xba\xbe\x00\x00\x00\x14"s, Content::not_program},
      {"Java class file", "\xca\xfe\xba\xbe\x00\x00\x00\x34"s, Content::not_program},
      {"Java 1.0 class file", "\xca\xfe\xba\xbe\x00\x03\x00\x2d"s, Content::not_program},
      {"universal magic, ends before the count", "\xca\xfe\xba\xbe\x00\x00"s, Content::not_program},
      {"PE", "MZ\x90\x00\x03\x00\x00\x00"s, Content::not_program},
      {"text", "hello, world\n", Content::not_program},
      {"one byte of a script", "#", Content::not_program},
      {"ELF, cut short", "\x7f\x45L", Content::not_program},
      {"empty", "", Content::not_program},
  };
  const std::string long_tail = tail();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.label);
    EXPECT_EQ(read(build({.data = kind.bytes})), kind.expected) << "stored";
    const std::string fixed = deflate_raw(kind.bytes, Z_FIXED);
    EXPECT_EQ(read(build({.data = fixed, .method = kDeflated})), kind.expected) << "fixed codes";
    // The first bytes come after 5,000 bytes of empty blocks: the input
    // block is read more than once.
    EXPECT_EQ(read(build({.data = empty_stored_blocks(1000) + fixed, .method = kDeflated})),
              kind.expected)
        << "after empty blocks";
    if (kind.bytes.size() >= 8) {
      // Data that goes on: the verdict is the same from its first 8 bytes.
      const std::string dynamic = deflate_raw(kind.bytes + long_tail, Z_DEFAULT_STRATEGY);
      ASSERT_EQ(first_block_type(dynamic), 2);
      EXPECT_EQ(read(build({.data = dynamic, .method = kDeflated})), kind.expected)
          << "dynamic codes";
      EXPECT_EQ(read(build({.data = kind.bytes + long_tail})), kind.expected) << "stored, longer";
    }
  }
}

// Where the data is found: past the local header's own name and extra
// field, shifted by a stub, at sizes and offsets from a zip64 extra field,
// with the local sizes left 0.
TEST_F(ReadContent, FindsTheData) {
  const std::string script = "#!/bin/sh\n";
  const std::string deflated = deflate_raw(script, Z_FIXED);
  EXPECT_EQ(read(build({.data = script, .local_extra = "\x55\x54\x05\x00\x01\x00\x00\x00\x00"s})),
            Content::program);
  const Archive stubbed =
      build({.data = deflated, .method = kDeflated, .stub = "#!/bin/sh\nexit 0\n"});
  EXPECT_EQ(read(stubbed, 17), Content::program);
  // Without its shift the offset leads to the stub, not to a local header.
  EXPECT_EQ(read(stubbed, 0), Content::not_read);
  EXPECT_EQ(read(build({.data = deflated, .method = kDeflated, .zip64 = true})), Content::program);
  EXPECT_EQ(read(build({.data = script, .zip64 = true})), Content::program);
  EXPECT_EQ(read(build({.data = deflated, .method = kDeflated, .descriptor = true})),
            Content::program);
}

// Entries that are not read: the caller falls back to the patterns.
TEST_F(ReadContent, NotRead) {
  const std::string script = "#!/bin/sh\n";
  const std::string deflated = deflate_raw(script, Z_FIXED);
  struct Row {
    const char* label;
    Archive archive;
  };
  std::vector<Row> rows = {
      {"bzip2", build({.data = "BZh91AY&SY#!/bin/sh", .method = kBzip2})},
      {"LZMA", build({.data = "\x09\x14\x05\x00#!/bin/sh"s, .method = kLzma})},
      {"encrypted, stored", build({.data = script, .flags = 1})},
      {"encrypted, deflated", build({.data = deflated, .method = kDeflated, .flags = 1})},
      // Block type 3 is reserved: the stream is corrupt from its first byte.
      {"corrupt deflate", build({.data = "\xff\xff\xff\xff\xff\xff"s, .method = kDeflated})},
      {"deflate cut before its first bytes",
       build({.data = deflated.substr(0, 2), .method = kDeflated})},
      {"deflate of no bytes at all", build({.data = "", .method = kDeflated})},
      // 14,000 empty blocks are 70,000 bytes: the first byte lies beyond the
      // compressed data read for any entry.
      {"first bytes past 64 KiB of input",
       build({.data = empty_stored_blocks(14000) + deflated, .method = kDeflated})},
  };
  auto at_offset = [&](uint32_t offset) {
    Archive a = build({.data = script});
    for (int i = 0; i < 4; ++i) a.bytes[a.entry_at + 42 + i] = static_cast<char>(offset >> 8 * i);
    return a;
  };
  rows.push_back({"local header past the end", at_offset(0x7FFFFFF0)});
  rows.push_back({"local header inside its last bytes",
                  at_offset(static_cast<uint32_t>(at_offset(0).bytes.size() - 10))});
  rows.push_back({"no local header signature there", at_offset(4)});
  Archive beyond = build({.data = script});
  beyond.bytes[beyond.entry_at + 20] = '\x7f';  // compressed size 127: more than the archive holds
  rows.push_back({"data past the end", beyond});
  Archive zip64_without_field = build({.data = script, .zip64 = true});
  zip64_without_field.bytes[zip64_without_field.entry_at + 30] = 0;  // extra length 0
  rows.push_back({"zip64 sizes without their field", zip64_without_field});
  for (const Row& row : rows) EXPECT_EQ(read(row.archive), Content::not_read) << row.label;

  EXPECT_EQ(read(build({.data = script}), 0, true), Content::not_read) << "a source that fails";
  // After all that, the reader still reads.
  EXPECT_EQ(read(build({.data = deflated, .method = kDeflated})), Content::program);
}

// However long the entry, the reader takes no more than 64 KiB of its
// compressed data, and of stored data only its first bytes.
TEST_F(ReadContent, ReadsLittle) {
  std::string big(1 << 20, 'x');
  EXPECT_EQ(read(build({.data = "#!" + big})), Content::program);
  EXPECT_LE(counted_.bytes_read, 30u + 5 + 8);
  EXPECT_EQ(read(build({.data = empty_stored_blocks(50000) + deflate_raw("#!", Z_FIXED),
                        .method = kDeflated})),
            Content::not_read);
  EXPECT_LE(counted_.bytes_read, 30u + 5 + kMaxInflateInput);
}

}  // namespace
