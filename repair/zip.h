// SPDX-License-Identifier: MIT
// The ZIP records both readers know, as PKWARE's application note
// (APPNOTE.TXT) lays them out: signatures, fixed lengths and field offsets
// from a record's first byte, grouped per record; then the hosts, the attributes
// a repair writes and the trace's headings. Every field is little-endian (repair/le.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Every signature is "PK" and two kind bytes, read as a 32-bit number.
constexpr size_t kSignatureLen = 4;

// Local file header, 4.3.7.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalHeaderLen = 30;       // + name + extra + compressed data
constexpr size_t kLocalFlags = 6;            // 2: general purpose bit flag
constexpr size_t kLocalCompressedSize = 18;  // 4 bytes
constexpr size_t kLocalNameLen = 26;         // 2
constexpr size_t kLocalExtraLen = 28;        // 2

// Central directory file header, 4.3.12.
constexpr uint32_t kDirectorySignature = 0x02014b50;
constexpr size_t kDirectoryHeaderLen = 46;         // + name + extra + comment
constexpr size_t kDirectoryHost = 5;               // 1: upper byte of "version made by"
constexpr size_t kDirectoryFlags = 8;              // 2: general purpose bit flag
constexpr size_t kDirectoryMethod = 10;            // 2: compression method
constexpr size_t kDirectoryCompressedSize = 20;    // 4
constexpr size_t kDirectoryUncompressedSize = 24;  // 4
constexpr size_t kDirectoryNameLen = 28;           // 2
constexpr size_t kDirectoryExtraLen = 30;          // 2
constexpr size_t kDirectoryCommentLen = 32;        // 2
constexpr size_t kDirectoryExternalAttrs = 38;     // 4: external file attributes
constexpr size_t kDirectoryLocalOffset = 42;       // 4: offset of the local header

// End of central directory record, 4.3.16.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr size_t kEndLen = 22;              // + comment
constexpr size_t kEndDisk = 4;              // 2: number of this disk
constexpr size_t kEndDirectoryDisk = 6;     // 2: disk where the directory starts
constexpr size_t kEndDiskEntries = 8;       // 2: entries on this disk
constexpr size_t kEndEntries = 10;          // 2: entries in all
constexpr size_t kEndDirectorySize = 12;    // 4
constexpr size_t kEndDirectoryOffset = 16;  // 4
constexpr size_t kEndCommentLen = 20;       // 2
constexpr size_t kMaxCommentLen = 65535;    // the comment's length is 16 bits

// Zip64 end of central directory record, 4.3.14.
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr size_t kZip64EndLen = 56;              // + extensible data
constexpr size_t kZip64EndDisk = 16;             // 4: number of this disk
constexpr size_t kZip64EndDirectoryDisk = 20;    // 4: disk where the directory starts
constexpr size_t kZip64EndEntries = 32;          // 8: entries in all
constexpr size_t kZip64EndDirectorySize = 40;    // 8
constexpr size_t kZip64EndDirectoryOffset = 48;  // 8

// Zip64 end of central directory locator, 4.3.15.
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kZip64LocatorLen = 20;
constexpr size_t kLocatorEndDisk = 4;    // 4: disk of the zip64 end record
constexpr size_t kLocatorEndOffset = 8;  // 8: offset of the zip64 end record
constexpr size_t kLocatorDisks = 16;     // 4: number of disks

// Extra field blocks, 4.5: a header ID and a data length, then the data.
constexpr size_t kExtraBlockLen = 4;
constexpr uint16_t kZip64ExtraId = 0x0001;  // zip64 extended information, 4.5.3
// Info-ZIP Unicode Path extra field, 4.6.9: a version byte (1), the CRC-32
// of the header's own name, then that name in UTF-8. Readers take it only
// where the CRC matches the header's name.
constexpr uint16_t kUnicodePathId = 0x7075;
constexpr size_t kUnicodePathCrc = 1;   // 4, from the field's data
constexpr size_t kUnicodePathName = 5;  // the UTF-8 name, to the field's end

// APK Signing Block (Android's signature scheme v2 and later), right before
// the central directory, which its signature covers: a 64-bit size, the
// signed pairs, the same size again, then the magic, whose last byte is the
// last before the directory. The size counts the bytes after the first size
// field, so it is at least the second size field and the magic.
constexpr std::string_view kSigningBlockMagic = "APK Sig Block 42";
constexpr size_t kSigningBlockMagicLen = 16;
static_assert(kSigningBlockMagic.size() == kSigningBlockMagicLen);
constexpr size_t kSigningBlockSizeLen = 8;  // each size field, little-endian
constexpr size_t kSigningBlockFooterLen = kSigningBlockSizeLen + kSigningBlockMagicLen;

// Entries whose signature covers the central directory, at the archive's
// root: an MSIX or APPX package's and a signed NuGet package's. Matched
// ignoring ASCII case, as Windows does the package's part names.
constexpr std::string_view kAppxSignatureName = "AppxSignature.p7x";
constexpr std::string_view kNugetSignatureName = ".signature.p7s";

// A 16- or 32-bit field at its maximum says the value is in a zip64 record
// or extra field.
constexpr uint16_t kMax16 = 0xFFFF;
constexpr uint32_t kMax32 = 0xFFFFFFFF;

// General purpose bit flag, 4.4.4, and compression methods, 4.4.5.
constexpr uint16_t kFlagEncrypted = 1 << 0;
constexpr uint16_t kFlagUtf8 = 1 << 11;  // the name and comment are UTF-8
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Hosts in the upper byte of "version made by", 4.4.2.
constexpr uint8_t kHostMsdos = 0;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostHpfs = 6;    // OS/2 HPFS: '\' separates a name's parts
constexpr uint8_t kHostNtfs = 10;   // Windows NTFS: '\' too
constexpr uint8_t kHostVfat = 14;   // VFAT: '\' too, as on MS-DOS
constexpr uint8_t kHostMacos = 19;  // OS X (Darwin): Unix modes too

// The external file attributes (4.4.15) a repair writes: a Unix mode in the
// upper 16 bits. A program, a regular file rwxr-xr-x (0100755): what the run
// without options writes into every central directory file header; a plain
// file rw-r--r-- (0100644); a directory rwxr-xr-x (040755) with the MS-DOS
// directory bit (0x10), as Unix zip writers record one, for every entry
// whose name ends in '/' (repair/entry.h).
constexpr uint32_t kProgramAttributes = 0x81ED0000;
constexpr uint32_t kPlainFileAttributes = 0x81A40000;
constexpr uint32_t kDirectoryAttributes = 0x41ED0010;

// The file type bits of a Unix mode, in the attributes' upper 16 bits, and
// the types of a symbolic link and a regular file.
constexpr uint32_t kModeTypeMask = 0170000;
constexpr uint32_t kModeLink = 0120000;
constexpr uint32_t kModeRegular = 0100000;
constexpr uint32_t kModeDirectory = 0040000;
constexpr uint32_t kModeExecute = 0111;  // the execute bits of owner, group and others

// 7-Zip, on a host other than Unix, records a Unix mode in the upper 16 bits
// and says so with this bit in the lower 16, beside the MS-DOS attributes.
constexpr uint32_t kUnixModeMark = 0x8000;

// The trace's headings (man/dorvane.1, TRACE). A local or central directory
// heading is followed by the record's name.
constexpr std::string_view kLocalHeading = "local header\n filename:";
constexpr std::string_view kDirectoryHeading = "central directory\n filename:";
constexpr std::string_view kEndHeading = "end  of  central directory\n\n";
constexpr std::string_view kZip64EndHeading = "zip64 end  of  central directory\n\n";
