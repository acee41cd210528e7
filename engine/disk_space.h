// Free disk space in KiB: of the current folder's file system, or of the one that holds (or
// would hold) a given path.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Free space in KiB of drive `drive` (0 = the file system of the current folder; any other
// drive number gives -1), clamped to the type's range.
int32_t DiskFreeKB(uint8_t drive);
// Free space in KiB of the file system that holds `path`; -1 on failure.
int32_t DiskFreeKBOf(const std::string& path);

}  // namespace engine
