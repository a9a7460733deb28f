#pragma once
// Upgrading a data file of version 1 (no record identities) in place.
#include <string>

#include "platform/storage/file.h"

namespace zelk::storage::dat21 {

// Upgrades the data file open on fd (path its name; the caller holds its write
// lock) when it is still of version 1, and builds its keys; a file another program
// upgraded meanwhile is left as it is. Nothing is lost at any point: the slots of
// the new version are written past the old ones and synced before the header of the
// new version replaces the old one, a copy at a time (see dat21.cpp).
ErrorState upgradeFile(int fd, const FileDecl& decl, const std::string& path);

}  // namespace zelk::storage::dat21
