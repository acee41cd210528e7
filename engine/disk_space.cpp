// Free disk space in KiB: of the current folder's file system, or of the one that holds (or
// would hold) a given path.
#include "engine/disk_space.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/file_names_internal.h"
#include "platform/core/paths.h"

namespace engine {

using file_names_internal::DirLength;
using file_names_internal::NativeDir;

namespace {

int32_t BytesToKB(int64_t bytes) {
  if (bytes < 0) return -1;
  return static_cast<int32_t>(std::min<int64_t>(bytes / 1024, 0x7FFFFFFF));
}

}  // namespace

int32_t DiskFreeKB(uint8_t drive) {
  if (drive != 0) return -1;
  return BytesToKB(platform::DiskFreeBytes(platform::CurrentDir()));
}

int32_t DiskFreeKBOf(const std::string& path) {
  std::string p = NativeDir(path);
  int64_t bytes = platform::DiskFreeBytes(p.empty() ? "." : p);
  if (bytes < 0) {
    // A file that does not exist yet: its folder tells where it would go.
    std::string dir = p.substr(0, DirLength(p));
    bytes = platform::DiskFreeBytes(dir.empty() ? "." : dir);
  }
  return BytesToKB(bytes);
}

}  // namespace engine
