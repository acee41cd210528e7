// File names: splitting a path into folder, base name and extension, default and changed
// extensions, the name as found on disk, full paths against the current folder, and new unique
// file names in the temporary folder.
#include "engine/file_names.h"

#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/file_names_internal.h"
#include "platform/core/paths.h"

namespace engine {

using file_names_internal::DirLength;
using file_names_internal::NativeDir;

void FileSplit(const std::string& name, std::string& dir, std::string& base, std::string& ext) {
  // The folder part keeps its final separator or drive prefix, and the last dot splits the rest,
  // so "C:\DATA\CUST.DBF" gives dir "C:\DATA\", base "CUST" and ext ".DBF", while "A.B.C" gives
  // base "A.B" and ext ".C".
  size_t dlen = DirLength(name);
  dir = name.substr(0, dlen);
  std::string rest = name.substr(dlen);
  size_t dot = rest.rfind('.');
  // The names "." and ".." refer to folders, not extensions, so they stay whole in base.
  if (dot == std::string::npos || rest == "." || rest == "..") {
    base = rest;
    ext.clear();
  } else {
    base = rest.substr(0, dot);
    ext = rest.substr(dot);
  }
}

std::string AddDefaultExt(const std::string& name, const std::string& ext) {
  std::string dir, base, old_ext;
  FileSplit(name, dir, base, old_ext);
  // Any extension, even a lone trailing dot as in "X.", keeps the name exactly as given.
  if (!old_ext.empty()) return name;
  return dir + base + "." + ext.substr(0, 3);
}

std::string ChangeExt(const std::string& name, const std::string& ext) {
  std::string dir, base, old_ext;
  FileSplit(name, dir, base, old_ext);
  if (ext.empty()) return dir + base;
  // A leading dot in ext is used as is rather than doubled.
  return dir + base + (ext[0] == '.' ? "" : ".") + ext;
}

std::string StripExt(const std::string& name) {
  std::string dir, base, ext;
  FileSplit(name, dir, base, ext);
  return dir + base;
}

std::string OnDisk(const std::string& name) {
  return platform::PathExists(name) ? name : platform::ResolveCase(name);
}

std::string FullPath(const std::string& name) {
  std::string path = NativeDir(name);
  // After the drive prefix is dropped, a name not starting with "/" is taken relative to the
  // current folder.
  if (path.empty() || path[0] != '/') path = platform::CurrentDir() + path;
  bool trailing = path.back() == '/';
  std::vector<std::string> parts;
  size_t pos = 0;
  // Using <= also takes the component after the last separator. A ".." with nothing left to drop
  // is ignored, so "/a/./b/../c" becomes "/a/c".
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string comp = path.substr(pos, slash - pos);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  // A path that reduces to nothing is the root "/", and a trailing separator in the input is kept.
  if (out.empty() || trailing) out += "/";
  return out;
}

std::string UniqueFilename() {
  std::string name;
  int code = platform::CreateUniqueFile(platform::TempDir(), "WENP", &name);
  // The platform's failure code becomes the error code.
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "Error requesting unique file name [UniqueFilename]");
    return {};
  }
  return name;
}

}  // namespace engine
