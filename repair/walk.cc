#include "repair/walk.h"

namespace {

// A record starts with 'P'; the second byte is not examined, the third and
// fourth tell the kind.
constexpr uint8_t kSignatureLead = 0x50;
constexpr uint8_t kLocalKind[2] = {0x03, 0x04};      // local file header
constexpr uint8_t kDirectoryKind[2] = {0x01, 0x02};  // central directory file header
constexpr uint8_t kEndKind[2] = {0x05, 0x06};        // end of central directory

constexpr uint64_t kLocalHeaderLen = 30;      // + name + extra + compressed data
constexpr uint64_t kDirectoryHeaderLen = 46;  // + name + extra + comment
constexpr uint64_t kDirectoryEndLen = 22;     // + comment

// Field offsets from the first byte of a record.
constexpr uint64_t kLocalCompressedSize = 18;     // 4 bytes
constexpr uint64_t kLocalNameLen = 26;            // 2 bytes
constexpr uint64_t kLocalExtraLen = 28;           // 2 bytes
constexpr uint64_t kDirectoryNameLen = 28;        // 2 bytes
constexpr uint64_t kDirectoryExtraLen = 30;       // 2 bytes
constexpr uint64_t kDirectoryCommentLen = 32;     // 2 bytes
constexpr uint64_t kDirectoryExternalAttrs = 38;  // 4 bytes
constexpr uint64_t kEndCommentLen = 20;           // 2 bytes

struct Image {
  uint8_t* bytes;
  uint64_t length;
};

uint8_t byte_at(Image image, uint64_t offset) {
  return offset < image.length ? image.bytes[offset] : 0;
}

uint16_t u16_at(Image image, uint64_t offset) {
  return static_cast<uint16_t>(byte_at(image, offset) | byte_at(image, offset + 1) << 8);
}

uint32_t u32_at(Image image, uint64_t offset) {
  return static_cast<uint32_t>(u16_at(image, offset)) |
         static_cast<uint32_t>(u16_at(image, offset + 2)) << 16;
}

bool is_kind(uint8_t s2, uint8_t s3, const uint8_t (&kind)[2]) {
  return s2 == kind[0] && s3 == kind[1];
}

void trace_filename(Trace& trace, Image image, uint64_t offset, uint16_t count) {
  trace_text(trace, " filename:");
  trace_name(trace, image.bytes, image.length, offset, count);
  trace_text(trace, "\n");
}

void trace_signature(Trace& trace, const uint8_t (&s)[4]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char line[] = " sig 00,00,00,00\n";
  for (int i = 0; i < 4; ++i) {
    line[5 + 3 * i] = kHex[s[i] >> 4];
    line[6 + 3 * i] = kHex[s[i] & 0xF];
  }
  trace_text(trace, line);
}

}  // namespace

WalkOutcome walk_records(uint8_t* bytes, uint64_t length, Trace& trace) {
  const Image image{bytes, length};
  // 64 bits: a record adds at most 30 + 65,535 + 65,535 + 4,294,967,295.
  uint64_t at = 0;
  while (at != length) {
    const uint8_t s[4] = {byte_at(image, at), byte_at(image, at + 1), byte_at(image, at + 2),
                          byte_at(image, at + 3)};
    if (s[0] != kSignatureLead) {
      trace_text(trace, "sig not found\n");
      trace_signature(trace, s);
      return WalkOutcome::walk_broken;
    }
    if (is_kind(s[2], s[3], kLocalKind)) {
      const uint16_t name_len = u16_at(image, at + kLocalNameLen);
      trace_text(trace, "local header\n");
      trace_filename(trace, image, at + kLocalHeaderLen, name_len);
      trace_text(trace, "\n");
      at += kLocalHeaderLen + name_len + u16_at(image, at + kLocalExtraLen) +
            u32_at(image, at + kLocalCompressedSize);
    } else if (is_kind(s[2], s[3], kDirectoryKind)) {
      const uint16_t name_len = u16_at(image, at + kDirectoryNameLen);
      trace_text(trace, "central directory\n");
      trace_filename(trace, image, at + kDirectoryHeaderLen, name_len);
      for (uint64_t i = 0; i < 4; ++i) {
        const uint64_t offset = at + kDirectoryExternalAttrs + i;
        if (offset < length) bytes[offset] = kUnixFileAttributes[i];
      }
      trace_text(trace, "\n");
      at += kDirectoryHeaderLen + name_len + u16_at(image, at + kDirectoryExtraLen) +
            u16_at(image, at + kDirectoryCommentLen);
    } else if (is_kind(s[2], s[3], kEndKind)) {
      trace_text(trace, "end  of  central directory\n\n");
      at += kDirectoryEndLen + u16_at(image, at + kEndCommentLen);
    } else {
      trace_text(trace, "unknown header\n");
      return WalkOutcome::walk_broken;
    }
  }
  return WalkOutcome::walk_complete;
}
