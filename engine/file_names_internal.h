// Path helpers shared by the file-name, file-search and disk-space routines: the folder part of
// a name as DOS splits it ("/" or "\" and an "X:" prefix) and that folder as this system opens
// it. Not part of the engine's interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace engine {
namespace file_names_internal {

inline bool IsSep(char c) { return c == '/' || c == '\\'; }

inline bool HasDrivePrefix(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Length of the folder part of `name`, its final separator (or "X:" prefix) included.
inline size_t DirLength(const std::string& name) {
  size_t len = HasDrivePrefix(name) ? 2 : 0;
  for (size_t i = name.size(); i > len; --i) {
    if (IsSep(name[i - 1])) return i;
  }
  return len;
}

// Folder part turned into a path this system can open: "\" becomes "/" and an "X:" prefix
// (drives do not exist here) is dropped.
inline std::string NativeDir(const std::string& dir) {
  std::string d = HasDrivePrefix(dir) ? dir.substr(2) : dir;
  std::replace(d.begin(), d.end(), '\\', '/');
  return d;
}

}  // namespace file_names_internal
}  // namespace engine
