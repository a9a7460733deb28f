/*
 * Turns positions into text and back. encodePosition writes the record form or the key form, with
 * numbers in decimal and sort bytes in hex; decodePosition, recordAt and identityAt parse that
 * text with takeNumber and fromHex, and reject it (false or 0) on any malformed part.
 */
#include "platform/storage/dat21/position.h"

#include <charconv>
#include <cstddef>
#include <system_error>

#include "platform/core/hex.h"
#include "platform/core/numtext.h"

namespace zelk::storage::dat21 {
namespace {

// Reads exactly two hex digits per output byte, so "4a" gives one byte of 74. An odd length, a
// non-digit, or a pair that from_chars reads only in part (r.ptr short of the pair's end) rejects
// the whole text.
bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

// Reads a decimal number at the front of s and drops it and the separator after it.
bool takeNumber(std::string_view& s, std::uint64_t& v, char sep) {
  // Fails on no digits, a sign, or a value past 64 bits. With sep 0 no separator is required,
  // which lets the last number of the record form end the text.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr == s.data()) return false;
  s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
  if (sep) {
    if (s.empty() || s.front() != sep) return false;
    s.remove_prefix(1);
  }
  return true;
}

}  // namespace

std::uint64_t recordAt(std::string_view p) {
  if (p.empty()) return 0;
  const char kind = p.front();
  p.remove_prefix(1);
  std::uint64_t rec = 0, key = 0;
  // In the record form the record is the first number after the kind letter; in the key form it is
  // the second, after the key number. Any other kind letter names no record.
  if (kind == 'R') return takeNumber(p, rec, ':') ? rec : 0;
  if (kind == 'K') return takeNumber(p, key, ':') && takeNumber(p, rec, ':') ? rec : 0;
  return 0;
}

std::uint64_t identityAt(std::string_view p) {
  bool keyed = false;
  std::uint64_t key = 0, serial = 0;
  Cursor c;
  return decodePosition(p, keyed, key, serial, c) ? serial : 0;
}

std::string encodePosition(int key, std::uint64_t rec, std::uint64_t serial, std::string_view sk) {
  std::string out;
  if (key < 0) {
    out = "R";
  } else {
    out = "K";
    out += numberText(static_cast<std::uint64_t>(key));
    out.push_back(':');
  }
  out += numberText(rec);
  out.push_back(':');
  out += numberText(serial);
  if (key < 0) return out;
  out.push_back(':');
  appendHex(out, sk);
  return out;
}

bool decodePosition(std::string_view p, bool& keyed, std::uint64_t& key, std::uint64_t& serial, Cursor& c) {
  if (p.empty()) return false;
  const char kind = p.front();
  p.remove_prefix(1);
  std::uint64_t rec = 0;
  key = 0;
  serial = 0;
  // The cursor is reset and marked set before parsing. Low and high end up equal, so NEXT and
  // PREVIOUS both start at the named entry itself.
  c = Cursor{};
  c.set = true;
  if (kind == 'R') {
    // The record form must end right after the identity, and it cannot name record 0, which
    // recordAt and identityAt return as "none".
    if (!takeNumber(p, rec, ':') || !takeNumber(p, serial, 0) || !p.empty() || rec == 0) return false;
    keyed = false;
  } else if (kind == 'K') {
    // The hex tail is the rest of the text, and its bytes become both cursor bounds.
    if (!takeNumber(p, key, ':') || !takeNumber(p, rec, ':') || !takeNumber(p, serial, ':') || !fromHex(p, c.lowSk))
      return false;
    c.highSk = c.lowSk;
    keyed = true;
  } else {
    return false;
  }
  c.lowRec = c.highRec = rec;
  return true;
}

}  // namespace zelk::storage::dat21
