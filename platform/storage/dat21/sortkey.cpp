/*
 * Checks file declarations and turns a record's key fields into bytes that order under memcmp. The
 * SortKey constructor sums each component's key width and hashes everything that shapes the bytes
 * into layout_. make writes numbers big-endian with the sign bit flipped, so signed and floating
 * values order as unsigned bytes, and inverts descending components. It reports an OPT key whose
 * fields are all blank or zero as leaving the record out. SortKey indexes fields and keys without
 * bounds checks, so it needs a declaration checkDecl accepted.
 */
#include "platform/storage/dat21/sortkey.h"

#include <bit>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/fields.h"
#include "platform/storage/dat21/format.h"
#include "platform/storage/record.h"

namespace zelk::storage::dat21 {
namespace {

// Largest record the format takes.
constexpr std::size_t kMaxRecordSize = 1u << 20;

// Bytes a field of the type occupies in a sort key; 0 for "its own size".
std::size_t keyBytes(const FieldDesc& f) {
  // Packed6 takes 6 bytes in the record but 8 in the key, because make widens its value to a
  // 64-bit integer.
  switch (f.type) {
    case FieldType::Int16: return 2;
    case FieldType::Int32:
    case FieldType::Date: return 4;
    case FieldType::UInt8: return 1;
    case FieldType::Real:
    case FieldType::Packed6: return 8;
    case FieldType::Text:
    case FieldType::Memo: return f.size;
  }
  return f.size;
}

// Bytes the type needs in the record buffer; 0 for any size.
std::size_t recordBytes(FieldType t) {
  // checkDecl requires a numeric field's declared size to equal this.
  switch (t) {
    case FieldType::Int16: return 2;
    case FieldType::Int32:
    case FieldType::Date: return 4;
    case FieldType::UInt8: return 1;
    case FieldType::Real: return 8;
    case FieldType::Packed6: return 6;
    case FieldType::Text:
    case FieldType::Memo: return 0;
  }
  return 0;
}

char* putBigEndian(char* out, std::uint64_t v, std::size_t bytes) {
  // Writes the low `bytes` bytes of v, most significant first: 0x1234 with bytes 2 gives 0x12 then
  // 0x34.
  for (std::size_t i = bytes; i-- > 0;) *out++ = static_cast<char>(v >> (8 * i));
  return out;
}

struct Fnv {
  // FNV-1a offset basis and prime. add feeds the eight bytes of v lowest first, so each value adds
  // a fixed-width contribution.
  std::uint64_t h = 0xcbf29ce484222325ull;
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  }
};

template <class T>
T load(const char* p) {
  // memcpy reads the value without needing the record buffer to be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

int checkDecl(const FileDecl& decl) {
  if (decl.recordSize == 0 || decl.recordSize > kMaxRecordSize) return kInvalidRecordDeclaration;
  if (decl.keys.size() > kMaxKeys) return kInvalidRecordDeclaration;
  for (const FieldDesc& f : decl.fields) {
    // Testing size against recordSize - offset, after checking offset, cannot overflow: offset 90,
    // size 20 and record size 100 fail because 20 > 10.
    if (f.offset > decl.recordSize || f.size > decl.recordSize - f.offset) return kInvalidRecordDeclaration;
    std::size_t need = recordBytes(f.type);
    if (need != 0 && f.size != need) return kInvalidRecordDeclaration;
  }
  for (const KeyDecl& k : decl.keys) {
    if (k.components.empty()) return kInvalidRecordDeclaration;
    for (const KeyComponent& c : k.components)
      if (c.field < 0 || static_cast<std::size_t>(c.field) >= decl.fields.size()) return kInvalidRecordDeclaration;
  }
  return 0;
}

bool wholeNumber(const FileDecl& decl, std::size_t key, const char* rec, std::int64_t& value) {
  const KeyDecl& k = decl.keys[key];
  // Only the first component counts: a key on (Int32, Text) reports its Int32, and a key starting
  // with any other type reports false.
  if (k.components.empty()) return false;
  const FieldDesc& f = decl.fields[static_cast<std::size_t>(k.components[0].field)];
  if (f.type != FieldType::Int16 && f.type != FieldType::Int32 && f.type != FieldType::UInt8) return false;
  value = static_cast<std::int64_t>(fieldNumber(f, rec));
  return true;
}

SortKey::SortKey(const FileDecl& decl, std::size_t index) : decl_(&decl), key_(&decl.keys[index]) {
  unique_ = key_->unique();
  Fnv h;
  h.add(kKeyVersion);
  h.add(decl.recordSize);
  h.add(decl.oem ? 1 : 0);
  // Only the kNoCase and kOpt bits of attrs enter the hash; other bits leave layout_ unchanged.
  h.add(key_->attrs & (kNoCase | kOpt));
  for (const KeyComponent& c : key_->components) {
    const FieldDesc& f = decl.fields[static_cast<std::size_t>(c.field)];
    length_ += keyBytes(f);
    if (f.type == FieldType::Text || f.type == FieldType::Memo) readsText_ = true;
    h.add(static_cast<std::uint64_t>(f.type));
    h.add(f.offset);
    h.add(f.size);
    h.add(c.descending ? 1 : 0);
  }
  layout_ = h.h;
}

bool SortKey::make(const char* rec, std::string& out) const {
  out.resize(length_);
  return make(rec, out.data());
}

bool SortKey::make(const char* rec, char* out) const {
  const bool nocase = key_->attrs & kNoCase;
  bool blank = true;
  char* o = out;
  for (const KeyComponent& c : key_->components) {
    const FieldDesc& f = decl_->fields[static_cast<std::size_t>(c.field)];
    const char* p = rec + f.offset;
    char* const start = o;
    switch (f.type) {
      case FieldType::Text:
      case FieldType::Memo:
        for (std::size_t i = 0; i < f.size; ++i)
          if (p[i] != ' ' && p[i] != '\0') blank = false;
        // Uppercasing applies only to Text under kNoCase; Memo is copied unchanged.
        if (nocase && f.type == FieldType::Text)
          for (std::size_t i = 0; i < f.size; ++i) o[i] = cp::upper(p[i]);
        else
          std::memcpy(o, p, f.size);
        o += f.size;
        break;
      case FieldType::Int16: {
        auto v = load<std::int16_t>(p);
        if (v != 0) blank = false;
        // Flipping the sign bit maps -32768..32767 onto 0..65535 in order: -1 becomes 0x7FFF and 0
        // becomes 0x8000, so the big-endian bytes compare like the numbers.
        o = putBigEndian(o, static_cast<std::uint16_t>(v) ^ 0x8000u, 2);
        break;
      }
      case FieldType::Int32:
      case FieldType::Date: {
        auto v = load<std::int32_t>(p);
        if (v != 0) blank = false;
        o = putBigEndian(o, static_cast<std::uint32_t>(v) ^ 0x80000000u, 4);
        break;
      }
      case FieldType::UInt8: {
        auto v = static_cast<unsigned char>(*p);
        if (v != 0) blank = false;
        *o++ = static_cast<char>(v);
        break;
      }
      case FieldType::Real: {
        double d = load<double>(p);
        // -0 compares equal to 0.0, so assigning 0.0 gives both zeros identical bytes and leaves
        // them blank.
        if (d == 0.0) d = 0.0;  // -0 sorts with +0
        else blank = false;
        // d != d holds only for NaN; every NaN is replaced by one bit pattern, so all NaNs give
        // equal bytes.
        if (d != d) d = std::bit_cast<double>(0x7FF8000000000000ull);  // one NaN
        auto bits = std::bit_cast<std::uint64_t>(d);
        // Negative doubles have every bit inverted, so larger magnitudes sort lower. Non-negative
        // ones get the sign bit set, which puts them above all negatives: -1.0 sorts below -0.5,
        // which sorts below 0.0.
        bits = (bits >> 63) ? ~bits : bits ^ (1ull << 63);
        o = putBigEndian(o, bits, 8);
        break;
      }
      case FieldType::Packed6: {
        Packed6 v;
        std::memcpy(&v, p, sizeof v);
        std::int64_t n = v.get();
        if (n != 0) blank = false;
        o = putBigEndian(o, static_cast<std::uint64_t>(n) ^ (1ull << 63), 8);
        break;
      }
    }
    // Only this component's bytes, from start to o, are inverted, which reverses its order alone.
    if (c.descending)
      for (char* q = start; q < o; ++q) *q = static_cast<char>(~*q);
  }
  // The record is left out only when the key has kOpt and every component was blank or zero.
  return !(blank && (key_->attrs & kOpt));
}

}  // namespace zelk::storage::dat21
