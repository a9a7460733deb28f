#include "platform/storage/dat21/upgrade.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/storage/dat21/fileio.h"
#include "platform/storage/dat21/format.h"
#include "platform/storage/dat21/rebuild.h"
#include "platform/storage/dat21/sortkey.h"
#include "platform/storage/io.h"

namespace zelk::storage::dat21 {
namespace {

// The new slots start on a block past everything the old file holds, with at least
// an old slot's length of zero bytes between: a build of version 1 that looks past
// its slots for more (at its slots' stride) finds a zero status byte there and stops.
constexpr std::uint64_t kBlock = 4096;

ErrorState synced(int fd) { return ::fdatasync(fd) == 0 ? ErrorState{} : lastErrno(); }

}  // namespace

ErrorState upgradeFile(int fd, const FileDecl& decl, const std::string& path) {
  unsigned char raw[kHeaderSize] = {};
  const ssize_t got = readAt(fd, raw, sizeof raw, 0);
  if (got < 0) return lastErrno();
  DataHeader h;
  if (static_cast<std::size_t>(got) >= kHeaderSize && pickHeader(raw, h)) return {};  // upgraded meanwhile
  bool bothSound = false;
  if (static_cast<std::size_t>(got) < kOldHeaderSize || !pickOldHeader(raw, h, &bothSound)) {
    bool older = false;
    return headerFault(raw, static_cast<std::size_t>(got), older);
  }
  if (h.recordSize != decl.recordSize) return make(kInvalidRecordDeclaration);
  if (decl.keys.size() > kMaxKeys) return make(kInvalidRecordDeclaration);

  const std::size_t rsize = decl.recordSize, oldSize = oldSlotSize(rsize), newSize = slotSize(rsize);
  const std::uint64_t size = fileSize(fd);
  const std::uint64_t whole = size > kOldHeaderSize ? (size - kOldHeaderSize) / oldSize : 0;
  // A damaged header copy may have been the newer one: the slots past the sound
  // copy's count are kept while their status bytes read (as the build does).
  const std::uint64_t counted = std::min(h.slotCount, whole), most = bothSound ? counted : whole;
  const std::uint64_t base = ((std::max<std::uint64_t>(size, kHeaderSize) + oldSize) / kBlock + 1) * kBlock;

  DataHeader nh;
  nh.recordSize = h.recordSize;
  nh.keyCount = static_cast<std::uint32_t>(decl.keys.size());
  nh.flags = declFlags(decl);
  nh.slotBase = base;
  const std::uint64_t per = std::max<std::uint64_t>(1, kReadAheadBytes / oldSize);
  std::vector<char> in, out;
  std::uint64_t slots = 0;
  for (std::uint64_t first = 1; first <= most && slots == first - 1; first += per) {
    const std::uint64_t count = std::min(per, most - first + 1);
    in.resize(static_cast<std::size_t>(count * oldSize));
    const ssize_t n = readAt(fd, in.data(), in.size(), kOldHeaderSize + (first - 1) * oldSize);
    if (n < 0) return lastErrno();
    if (static_cast<std::size_t>(n) != in.size()) return make(kInvalidDataFile);
    out.assign(static_cast<std::size_t>(count * newSize), '\0');
    std::uint64_t done = 0;
    for (; done < count; ++done) {
      const char* from = in.data() + done * oldSize;
      char* to = out.data() + done * newSize;
      const auto status = static_cast<unsigned char>(from[0]);
      if (first + done > counted && status != kSlotActive && status != kSlotDeleted) break;
      std::copy(from, from + oldSize, to);  // a damaged status byte stays: the build drops the slot
      if (status != kSlotActive) continue;
      ++nh.active;
      // Its record number as its identity: the holds of a station of version 1 (by
      // record number) stay on their records.
      put64(reinterpret_cast<unsigned char*>(to + oldSize), first + done);
      std::int64_t v = 0;
      for (std::size_t i = 0; i < decl.keys.size(); ++i)
        if (wholeNumber(decl, i, from + 1, v)) nh.highest[i] = std::max(nh.highest[i], v);
    }
    if (done > 0 && !writeAt(fd, out.data(), static_cast<std::size_t>(done * newSize), slotOffset(first, rsize, base)))
      return lastErrno();
    slots += done;
  }
  if (ErrorState e = synced(fd); e.code) return e;
  // The header of the new version: copy 0 over both old copies, then copy 1 over the
  // first old slots; each synced before the next. The keys are left uncommitted: the
  // build below writes them (a program that finds them so first rebuilds them).
  nh.slotCount = slots;
  nh.serial = slots;  // the next identity is past every record number
  nh.active = std::min(nh.active, slots);
  const std::uint64_t even = (h.generation / 2 + 1) * 2;
  for (std::uint64_t copy = 0; copy < 2; ++copy) {
    nh.generation = even + copy;
    unsigned char buf[kHeaderCopySize];
    encodeHeader(nh, buf);
    if (!writeAt(fd, buf, sizeof buf, copy * kHeaderCopySize)) return lastErrno();
    if (ErrorState e = synced(fd); e.code) return e;
  }
  return buildLocked(fd, decl, path);
}

}  // namespace zelk::storage::dat21
