/*
 * Encodes and decodes the header blocks of data files and key files: little-endian fields at fixed
 * offsets, led by an 8-byte magic and sealed by a CRC-32 of every byte before the CRC field.
 * Decoding checks the magic and CRC first, then reads the fields both data versions share, then
 * the current version's own fields, and rejects versions and counts out of range. pickHeader and
 * pickOldHeader decode both copies and keep the sound one with the higher generation. crc32 uses
 * slicing-by-8 tables built at compile time.
 */
#include "platform/storage/dat21/format.h"

#include <cstring>

namespace zelk::storage::dat21 {
namespace {

// Offsets inside one header copy (version 1 ends its fields with the keys' commits,
// at kOldOffKeys, and its copy with the CRC).
constexpr std::size_t kOffVersion = 8, kOffRecordSize = 12, kOffKeyCount = 16, kOffFlags = 20;
constexpr std::size_t kOffGeneration = 24, kOffSlotCount = 32, kOffFreeHead = 40, kOffActive = 48;
constexpr std::size_t kOffPending = 56, kOffSlotBase = 64, kOffSerial = 72, kOffKeys = 80, kKeyCommitSize = 16;
// The keys' commits take 27 × 16 bytes from offset 80, so the highest values start at 512 and end
// at 512 + 27 × 8 = 728, below the CRC at 1020; the static_assert keeps that true if kMaxKeys
// grows.
constexpr std::size_t kOffHighest = kOffKeys + kMaxKeys * kKeyCommitSize;
constexpr std::size_t kOffHeaderCrc = kHeaderCopySize - 4;
static_assert(kOffHighest + kMaxKeys * 8 <= kOffHeaderCrc);
// A version 1 copy keeps its commits at 64 and its CRC at 508, inside its 512 bytes.
constexpr std::size_t kOldOffKeys = 64, kOldOffHeaderCrc = kOldHeaderCopySize - 4;

// Offsets inside a key file header.
constexpr std::size_t kOffKeyVersion = 8, kOffKeyNumber = 12, kOffKeyLength = 16, kOffLayout = 24;
constexpr std::size_t kOffKeyCrc = kKeyHeaderSize - 4;

// Record numbers are 4 bytes in key entries.
constexpr std::uint64_t kMaxSlots = 0xFFFFFFFFu;

// Slicing-by-8 tables: t[0] is the plain byte table, t[k] advances k more bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables makeCrcTables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // Each bit step shifts right and XORs in the reflected IEEE polynomial, giving the CRC of byte
    // i alone.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr CrcTables kCrc = makeCrcTables();

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Inverting before and after makes continuation work: crc32(crc32(0, a), b) equals the CRC of a
  // followed by b.
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    // The first of the 8 bytes still has 7 bytes after it, so it goes through kCrc[7], and the
    // last goes through kCrc[0]; this pairing relies on get32 reading little-endian.
    const std::uint32_t lo = crc ^ get32(p), hi = get32(p + 4);
    crc = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
          kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^ kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
  }
  // Fewer than 8 bytes are left here, so they are folded in one byte at a time.
  for (; n > 0; --n, ++p) crc = kCrc[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

namespace {

// A header block (a data header's copy, a key file's header): zeroed with its magic
// in front, and sealed with the CRC of the bytes before crcAt.
void startBlock(unsigned char* out, std::size_t size, const char (&magic)[8]) {
  std::memset(out, 0, size);
  std::memcpy(out, magic, sizeof magic);
}
// The CRC field and anything after it are left out of the sum, so soundBlock can recompute it over
// the same range.
void sealBlock(unsigned char* out, std::size_t crcAt) { put32(out + crcAt, crc32(0, out, crcAt)); }
bool soundBlock(const unsigned char* in, const char (&magic)[8], std::size_t crcAt) {
  return std::memcmp(in, magic, sizeof magic) == 0 && get32(in + crcAt) == crc32(0, in, crcAt);
}

}  // namespace

void encodeHeader(const DataHeader& h, unsigned char* c) {
  // Zeroing first leaves every gap between fields at zero, so encoding the same header always
  // gives the same bytes and the same CRC.
  startBlock(c, kHeaderCopySize, kDataMagic);
  put32(c + kOffVersion, h.version);
  put32(c + kOffRecordSize, h.recordSize);
  put32(c + kOffKeyCount, h.keyCount);
  put32(c + kOffFlags, h.flags);
  put64(c + kOffGeneration, h.generation);
  put64(c + kOffSlotCount, h.slotCount);
  put64(c + kOffFreeHead, h.freeHead);
  put64(c + kOffActive, h.active);
  put64(c + kOffPending, h.pending);
  put64(c + kOffSlotBase, h.slotBase);
  put64(c + kOffSerial, h.serial);
  for (std::size_t k = 0; k < kMaxKeys; ++k) {
    unsigned char* p = c + kOffKeys + k * kKeyCommitSize;
    put64(p, h.keys[k].length);
    put32(p + 8, h.keys[k].crc);
    put32(p + 12, h.keys[k].epoch);
    // Negative highest values survive as their two's-complement bit pattern; decodeHeader casts
    // them back.
    put64(c + kOffHighest + k * 8, static_cast<std::uint64_t>(h.highest[k]));
  }
  sealBlock(c, kOffHeaderCrc);
}

namespace {

// The fields both versions share, from a copy whose block is sound; keysAt: where the
// keys' commits start.
DataHeader commonFields(const unsigned char* c, std::size_t keysAt) {
  DataHeader d;
  d.version = get32(c + kOffVersion);
  d.recordSize = get32(c + kOffRecordSize);
  d.keyCount = get32(c + kOffKeyCount);
  d.flags = get32(c + kOffFlags);
  d.generation = get64(c + kOffGeneration);
  d.slotCount = get64(c + kOffSlotCount);
  d.freeHead = get64(c + kOffFreeHead);
  d.active = get64(c + kOffActive);
  d.pending = get64(c + kOffPending);
  for (std::size_t k = 0; k < kMaxKeys; ++k) {
    const unsigned char* p = c + keysAt + k * kKeyCommitSize;
    d.keys[k].length = get64(p);
    d.keys[k].crc = get32(p + 8);
    d.keys[k].epoch = get32(p + 12);
  }
  return d;
}

bool inRange(const DataHeader& d) {
  // freeHead and pending hold record numbers, with 0 for none, so they cannot exceed slotCount.
  return d.recordSize != 0 && d.keyCount <= kMaxKeys && d.slotCount <= kMaxSlots && d.freeHead <= d.slotCount &&
         d.active <= d.slotCount && d.pending <= d.slotCount;
}

bool decodeOldHeader(const unsigned char* c, DataHeader& h) {
  if (!soundBlock(c, kDataMagic, kOldOffHeaderCrc)) return false;
  DataHeader d = commonFields(c, kOldOffKeys);
  // Version 1 slots start right after its two 512-byte copies; serial and highest keep their zero
  // defaults.
  d.slotBase = kOldHeaderSize;
  if (d.version != kOldVersion || !inRange(d)) return false;
  h = d;
  return true;
}

template <class Decode>
bool pickOf(const unsigned char* both, std::size_t copySize, Decode decode, DataHeader& h, bool* bothSound) {
  DataHeader a, b;
  bool okA = decode(both, a);
  bool okB = decode(both + copySize, b);
  if (bothSound) *bothSound = okA && okB;
  // A tie goes to copy A. For example, generation 7 in A and 8 in B picks B. If neither copy is
  // sound, h stays untouched and the result is false.
  if (okA && okB) h = a.generation >= b.generation ? a : b;
  else if (okA) h = a;
  else if (okB) h = b;
  return okA || okB;
}

}  // namespace

bool decodeHeader(const unsigned char* c, DataHeader& h) {
  if (!soundBlock(c, kDataMagic, kOffHeaderCrc)) return false;
  DataHeader d = commonFields(c, kOffKeys);
  d.slotBase = get64(c + kOffSlotBase);
  d.serial = get64(c + kOffSerial);
  for (std::size_t k = 0; k < kMaxKeys; ++k) d.highest[k] = static_cast<std::int64_t>(get64(c + kOffHighest + k * 8));
  // A slot base below kHeaderSize would put slot 1 inside the header copies.
  if (d.version != kVersion || !inRange(d) || d.slotBase < kHeaderSize) return false;
  h = d;
  return true;
}

bool pickHeader(const unsigned char* both, DataHeader& h, bool* bothSound) {
  return pickOf(both, kHeaderCopySize, decodeHeader, h, bothSound);
}

bool pickOldHeader(const unsigned char* both, DataHeader& h, bool* bothSound) {
  return pickOf(both, kOldHeaderCopySize, decodeOldHeader, h, bothSound);
}

std::uint32_t versionOf(const unsigned char* both, std::size_t n) {
  // The probes are the first copy, the second copy of a version 1 file, and the second copy of a
  // current file; the first one with the magic wins. For example, with n = 600 the probe at 1024
  // is skipped because it needs 1036 bytes.
  for (std::size_t at : {std::size_t{0}, kOldHeaderCopySize, kHeaderCopySize})
    if (n >= at + kOffVersion + 4 && std::memcmp(both + at, kDataMagic, sizeof kDataMagic) == 0)
      return get32(both + at + kOffVersion);
  return 0;
}

void encodeKeyHeader(const KeyFileHeader& h, unsigned char* out) {
  startBlock(out, kKeyHeaderSize, kKeyMagic);
  put32(out + kOffKeyVersion, h.version);
  put32(out + kOffKeyNumber, h.keyNumber);
  put32(out + kOffKeyLength, h.keyLength);
  put64(out + kOffLayout, h.layout);
  sealBlock(out, kOffKeyCrc);
}

bool decodeKeyHeader(const unsigned char* in, KeyFileHeader& h) {
  if (!soundBlock(in, kKeyMagic, kOffKeyCrc)) return false;
  h.version = get32(in + kOffKeyVersion);
  h.keyNumber = get32(in + kOffKeyNumber);
  h.keyLength = get32(in + kOffKeyLength);
  h.layout = get64(in + kOffLayout);
  // The fields are already written into h when the version differs, but the caller gets false.
  return h.version == kKeyVersion;
}

}  // namespace zelk::storage::dat21
