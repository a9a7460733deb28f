/*
 * Rebuilds a 2.1 data file from its slots. buildFile takes the share lock and then the write lock,
 * and hands off to buildLocked. buildLocked picks a header and decides how many slots to trust. It
 * then scans those slots in read-ahead chunks, collecting each key's sort entries, the free slots
 * and the counters. Next it rewrites free links and damaged status bytes, writes a sorted snapshot
 * per key file, and writes both header copies last. A header that headerFault reports as an older
 * version is handed to upgradeFile instead.
 */
#include "platform/storage/dat21/rebuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/storage/dat21/dat21.h"
#include "platform/storage/dat21/fileio.h"
#include "platform/storage/dat21/format.h"
#include "platform/storage/dat21/keyindex.h"
#include "platform/storage/dat21/keylog.h"
#include "platform/storage/dat21/sortkey.h"
#include "platform/storage/dat21/upgrade.h"
#include "platform/storage/io.h"
#include "platform/storage/sharelock.h"

namespace zelk::storage::dat21 {
namespace {

// The copy is chosen by generation parity: generation 7 goes to offset kHeaderCopySize and 8 to
// offset 0, so successive headers alternate between the two copies.
ErrorState writeHeader(int fd, const DataHeader& h) {
  unsigned char buf[kHeaderCopySize];
  encodeHeader(h, buf);
  if (!writeAt(fd, buf, sizeof buf, (h.generation % 2) * kHeaderCopySize)) return lastErrno();
  return {};
}

// The record numbers a build dropped, as the note names them (the first few).
class Dropped {
 public:
  // Every drop is counted, but only the first kNamed record numbers are kept for the note.
  void add(std::uint64_t recno) {
    if (count_++ < kNamed) named_.push_back(recno);
  }
  std::uint64_t count() const { return count_; }
  std::string names() const {
    // With 12 drops, the ten stored numbers are joined by commas and ", ..." is appended, since 12
    // exceeds the 10 named.
    std::string s = count_ == 1 ? "record " : "records ";
    for (std::size_t i = 0; i < named_.size(); ++i) s += (i ? ", " : "") + std::to_string(named_[i]);
    if (count_ > named_.size()) s += ", ...";
    return s;
  }

 private:
  static constexpr std::uint64_t kNamed = 10;
  std::uint64_t count_ = 0;
  std::vector<std::uint64_t> named_;
};

// What a build could not keep, for the user ("" when it kept everything).
std::string salvageNote(const Dropped& dropped, bool headerDamaged, std::uint64_t recovered) {
  std::string note;
  if (dropped.count())
    note = std::to_string(dropped.count()) + " record(s) could not be read and were dropped: " + dropped.names();
  // The header warning appears only when no slots were recovered past the sound copy's count.
  if (headerDamaged && recovered == 0) {
    if (!note.empty()) note += "; ";
    note += "a header copy was damaged: the last change may be lost";
  }
  return note;
}

}  // namespace

ErrorState buildFile(const FileDecl& decl, const std::string& name) {
  // The declaration is checked before the file is opened, and the write lock is requested only
  // after the share is acquired.
  if (int c = checkDecl(decl)) return make(c);
  const std::string path = dataPath(name);
  Fd fd(openRegular(path.c_str(), O_RDWR));
  if (!fd.valid()) return openErrno();
  ShareLock share;
  if (ErrorState e = share.acquire(fd.get(), mode::kReadWrite | mode::kDenyNone); e.code) return e;
  const ReleaseOnExit release{share};
  if (ErrorState e = share.lockWrite(); e.code) return e;
  return buildLocked(fd.get(), decl, path);
}

ErrorState buildLocked(int fd, const FileDecl& decl, const std::string& path) {
  unsigned char raw[kHeaderSize];
  ssize_t got = readAt(fd, raw, sizeof raw, 0);
  if (got < 0) return lastErrno();
  DataHeader h;
  bool bothSound = false;
  // A short read, or a header pickHeader rejects, goes to headerFault. Only when headerFault
  // reports an older version is the file upgraded; otherwise its error is returned.
  if (static_cast<std::size_t>(got) != sizeof raw || !pickHeader(raw, h, &bothSound)) {
    bool older = false;
    ErrorState e = headerFault(raw, static_cast<std::size_t>(got > 0 ? got : 0), older);
    return older ? upgradeFile(fd, decl, path) : e;
  }
  if (h.recordSize != decl.recordSize) return make(kInvalidRecordDeclaration);

  const std::size_t rsize = decl.recordSize, ssize = slotSize(rsize);
  const std::uint64_t base = h.slotBase, size = fileSize(fd);
  // Only slots wholly inside the file count. With base 512, slot size 100 and a 1000-byte file,
  // 488 / 100 gives 4, and a larger slotCount in the header is cut to 4.
  const std::uint64_t whole = size > base ? (size - base) / ssize : 0;  // slots wholly in the file
  std::uint64_t slots = std::min(h.slotCount, whole);
  std::uint64_t recovered = 0;
  const auto intact = [&](std::uint64_t recno, bool& ok) {
    unsigned char status = 0;
    ok = readAt(fd, &status, 1, slotOffset(recno, rsize, base)) == 1;
    return ok && (status == kSlotActive || status == kSlotDeleted);
  };
  // When one copy is unsound, slots beyond the chosen copy's count are taken while their status
  // byte reads active or deleted. A failed read ends the build with the errno.
  if (!bothSound) {
    bool ok = true;
    while (slots < whole && intact(slots + 1, ok)) {
      ++slots;
      ++recovered;
    }
    if (!ok) return lastErrno();
  }
  Dropped dropped;
  // Slots the header counted but the file no longer holds in full are reported as dropped. When
  // slots already exceeds the count, this adds nothing.
  for (std::uint64_t recno = slots + 1; recno <= h.slotCount; ++recno) dropped.add(recno);  // cut short at the end

  std::vector<SortKey> codecs;
  std::vector<std::vector<Entry>> entries(decl.keys.size());
  for (std::size_t i = 0; i < decl.keys.size(); ++i) codecs.emplace_back(decl, i);
  struct FreeSlot {
    std::uint64_t recno;
    std::uint32_t link;  // what it holds now
    bool damaged;        // its status byte must be written too
  };
  std::vector<FreeSlot> freeSlots;
  std::uint64_t active = 0, serial = h.serial;
  std::array<std::int64_t, kMaxKeys> highest = h.highest;
  // At least one slot is read per chunk, even when a slot is larger than kReadAheadBytes.
  const std::uint64_t per = std::max<std::uint64_t>(1, kReadAheadBytes / ssize);
  std::vector<char> chunk;
  std::string image, sk;
  for (std::uint64_t first = 1; first <= slots; first += per) {
    const std::uint64_t count = std::min(per, slots - first + 1);
    chunk.resize(static_cast<std::size_t>(count * ssize));
    ssize_t n = readAt(fd, chunk.data(), chunk.size(), slotOffset(first, rsize, base));
    if (n < 0) return lastErrno();
    // A short read of slots counted as whole is reported as an invalid data file. Nothing has been
    // written at this point.
    if (static_cast<std::size_t>(n) != chunk.size()) return make(kInvalidDataFile);
    for (std::uint64_t j = 0; j < count; ++j) {
      const char* slot = chunk.data() + j * ssize;
      const std::uint64_t recno = first + j;
      const auto status = static_cast<unsigned char>(slot[0]);
      if (status == kSlotActive) {
        ++active;
        // The identity counter only rises: the serial stored after each active record's bytes can
        // raise it.
        serial = std::max(serial, get64(reinterpret_cast<const unsigned char*>(slot + 1 + rsize)));
        image.assign(slot + 1, rsize);
        // Text fields are converted on a copy, so the sort bytes are made from the program-side
        // record that SortKey::make reads.
        if (decl.oem) convertTextFields(decl, image.data(), false);
        std::int64_t v = 0;
        for (std::size_t i = 0; i < codecs.size(); ++i) {
          // When make returns false (an OPT key with a blank value), the record gets no entry in
          // that key. Record numbers are stored as 32 bits.
          if (codecs[i].make(image.data(), sk)) entries[i].push_back({sk, static_cast<std::uint32_t>(recno)});
          if (wholeNumber(decl, i, image.data(), v)) highest[i] = std::max(highest[i], v);
        }
      } else {
        // Any status other than active or deleted marks the slot damaged: it is reported as
        // dropped and becomes free. A deleted slot's current link is read only when the record can
        // hold one.
        const bool damaged = status != kSlotDeleted;
        if (damaged) dropped.add(recno);
        const std::uint32_t link =
            !damaged && rsize >= kFreeLinkSize ? get32(reinterpret_cast<const unsigned char*>(slot + 1)) : 0;
        freeSlots.push_back({recno, link, damaged});
      }
    }
  }
  // The free list in slot order, lowest first; a damaged slot becomes a free one.
  const bool chain = rsize >= kFreeLinkSize;
  for (std::size_t j = 0; j < freeSlots.size(); ++j) {
    const FreeSlot& f = freeSlots[j];
    // Each free slot must link to the next free slot in order, and the last to 0: free slots 3, 8,
    // 9 get links 8, 9, 0. A slot is rewritten only when it is damaged or its link differs.
    std::uint32_t link = chain && j + 1 < freeSlots.size() ? static_cast<std::uint32_t>(freeSlots[j + 1].recno) : 0;
    if (!f.damaged && (!chain || f.link == link)) continue;
    // The status byte and the link after it; the status only where it was damaged.
    unsigned char b[1 + kFreeLinkSize] = {kSlotDeleted};
    put32(b + 1, link);
    // A damaged slot is written from its status byte, an intact one from its link. Without a chain
    // only the status byte is written, and only damaged slots reach this point.
    const std::size_t from = f.damaged ? 0 : 1, to = chain ? sizeof b : 1;
    if (!writeAt(fd, b + from, to - from, slotOffset(f.recno, rsize, base) + from)) return lastErrno();
  }
  DataHeader nh = h;
  for (std::size_t i = 0; i < codecs.size(); ++i) {
    // Entries are sorted by EntryLess here because writeKeySnapshot writes them in the order
    // given.
    std::sort(entries[i].begin(), entries[i].end(), EntryLess{});
    KeyCommit c;
    if (ErrorState e = writeKeySnapshot(keyPath(path, i), codecs[i], i, entries[i], c, nullptr, true); e.code)
      return e;
    // Each key's epoch is one past the old header's, so the new snapshot's commit differs from the
    // one it replaces even at equal length and CRC.
    c.epoch = h.keys[i].epoch + 1;
    nh.keys[i] = c;
  }
  for (std::size_t i = codecs.size(); i < kMaxKeys; ++i) nh.keys[i] = KeyCommit{};
  nh.keyCount = static_cast<std::uint32_t>(codecs.size());
  // The dropped flag stays once set: an earlier build's drops remain recorded even when this build
  // drops nothing.
  nh.flags = declFlags(decl) | (dropped.count() || (h.flags & kFlagDropped) ? kFlagDropped : 0);
  nh.slotCount = slots;
  nh.freeHead = chain && !freeSlots.empty() ? freeSlots.front().recno : 0;
  nh.active = active;
  nh.pending = 0;
  nh.serial = serial;
  nh.highest = highest;
  // Both copies, so that a damaged one is replaced; the second is the newer.
  for (int copy = 1; copy <= 2; ++copy) {
    // With old generation 6, the copies get 7 and then 8, which writeHeader places at offsets
    // kHeaderCopySize and 0.
    nh.generation = h.generation + static_cast<std::uint64_t>(copy);
    if (ErrorState e = writeHeader(fd, nh); e.code) return e;
  }
  ErrorState done;
  // A successful build still returns the note in fileText; it is empty when nothing was lost.
  done.fileText = salvageNote(dropped, !bothSound, recovered);
  return done;
}

}  // namespace zelk::storage::dat21
