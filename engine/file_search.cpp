// File search as DOS does it (masks, attributes, sorted names), the test for an existing file,
// and the erasure of one file or of every file matching a mask.
#include "engine/file_search.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "engine/file_names_internal.h"
#include "platform/core/dos_error.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"

namespace engine {

using file_names_internal::DirLength;
using file_names_internal::NativeDir;

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Glob match with "*" (any run) and "?" (exactly one character), ignoring ASCII case.
bool GlobMatch(const char* m, const char* me, const char* n, const char* ne) {
  const char* star = nullptr;
  const char* star_n = nullptr;
  while (n < ne) {
    if (m < me && *m == '*') {
      star = ++m;
      star_n = n;
    } else if (m < me && (*m == '?' || UpperAscii(*m) == UpperAscii(*n))) {
      ++m;
      ++n;
    } else if (star) {
      m = star;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < me && *m == '*') ++m;
  return m == me;
}

bool Glob(const std::string& mask, const std::string& name) {
  return GlobMatch(mask.data(), mask.data() + mask.size(), name.data(), name.data() + name.size());
}

bool IsWritableByOwner(const platform::TFileStatus& st) { return (st.permissions & 0200) != 0; }

// Search attributes of an entry; false when it no longer exists.
bool EntryAttributes(const std::string& path, const std::string& name, TSearchRec& rec) {
  platform::TFileStatus st;
  if (platform::FileStatus(path, &st) != 0 && platform::FileStatus(path, &st, false) != 0) {
    return false;
  }
  uint8_t attr = 0;
  if (st.folder) {
    attr = faDirectory;
  } else if (st.regular) {
    attr = faArchive;
  } else {
    attr = faSysFile;  // devices, sockets, pipes, dangling links
  }
  if (!IsWritableByOwner(st)) attr |= faReadOnly;
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  rec.Name = name;
  rec.Size = st.regular ? static_cast<int64_t>(st.size) : 0;
  rec.Attr = attr;
  rec.Time = st.modified;
  return true;
}

// DOS search rule: read-only and archive entries always qualify; hidden, system and
// directory entries only when asked for.
bool Wanted(uint8_t attr, uint8_t want) {
  uint8_t special = attr & (faHidden | faSysFile | faDirectory);
  return (special & ~want) == 0;
}

int32_t NextMatch(TSearchRec& rec) {
  while (!rec.Pending.empty()) {
    std::string name = std::move(rec.Pending.front());
    rec.Pending.erase(rec.Pending.begin());
    std::string path = (rec.Dir.empty() ? std::string("./") : rec.Dir) + name;
    if (EntryAttributes(path, name, rec) && Wanted(rec.Attr, rec.WantAttr)) return 0;
  }
  return 18;  // no more files
}

}  // namespace

int32_t LastFindResult = 0;
std::vector<TSearchRec> EraseFailures;

bool MaskMatches(const std::string& mask, const std::string& name) {
  if (mask.empty() || name.empty()) return false;
  if (mask == "*" || mask == "*.*") return true;
  if (mask.back() == '.') {
    // "NAME." matches NAME only when the name has no extension.
    return name.find('.') == std::string::npos && Glob(mask.substr(0, mask.size() - 1), name);
  }
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
      Glob(mask.substr(0, mask.size() - 2), name)) {
    return true;  // "NAME.*" also matches NAME without an extension
  }
  return Glob(mask, name);
}

int32_t FindFirstFile(const std::string& mask, uint8_t attributes, TSearchRec& rec) {
  rec = TSearchRec{};
  size_t dlen = DirLength(mask);
  std::string dir = NativeDir(mask.substr(0, dlen));
  if (!dir.empty()) dir = platform::ResolveCase(dir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  rec.Dir = dir;
  rec.Mask = mask.substr(dlen);
  rec.WantAttr = attributes;
  std::vector<std::string> names;
  const int rc = platform::ListFolder(dir, &names);
  if (rc != 0) {
    LastFindResult = (rc == platform::kDosFileNotFound || rc == platform::kDosPathNotFound)
                         ? platform::kDosPathNotFound
                         : rc;
    return LastFindResult;
  }
  for (std::string& n : names) {
    if (MaskMatches(rec.Mask, n)) rec.Pending.push_back(std::move(n));
  }
  std::sort(rec.Pending.begin(), rec.Pending.end());
  LastFindResult = NextMatch(rec);
  return LastFindResult;
}

int32_t FindNextFile(TSearchRec& rec) {
  LastFindResult = NextMatch(rec);
  return LastFindResult;
}

void EndFind(TSearchRec& rec) { rec.Pending.clear(); }

bool FileFound(const std::string& name) {
  TSearchRec rec;
  bool found = FindFirstFile(name, faReadOnly | faHidden | faSysFile | faArchive, rec) == 0;
  EndFind(rec);
  return found;
}

namespace {

// Erases one file as the DOS erase does: a read-only file is refused (access denied).
// Returns 0 or a DOS code.
int EraseOne(const std::string& path) {
  platform::TFileStatus st;
  const int rc = platform::FileStatus(path, &st);
  if (rc != 0) return rc;
  if (st.folder || !IsWritableByOwner(st)) return platform::kDosAccessDenied;
  return platform::RemoveFile(path);
}

}  // namespace

void EraseFiles(const std::string& mask) {
  EraseFailures.clear();
  if (mask.find_first_of("*?") == std::string::npos) {
    size_t dlen = DirLength(mask);
    std::string path = platform::ResolveCase(NativeDir(mask.substr(0, dlen)) + mask.substr(dlen));
    int code = EraseOne(path);
    if (code != 0) SetError(static_cast<uint16_t>(code), "Error erasing " + mask);
    return;
  }
  TSearchRec rec;
  for (int32_t r = FindFirstFile(mask, faArchive, rec); r == 0; r = FindNextFile(rec)) {
    if (EraseOne(rec.Dir + rec.Name) != 0) {
      TSearchRec failed = rec;
      failed.Pending.clear();
      EraseFailures.push_back(std::move(failed));
    }
  }
  EndFind(rec);
  if (!EraseFailures.empty()) {
    SetError(5, "Could not erase " + std::to_string(EraseFailures.size()) + " files like " + mask);
  }
}

}  // namespace engine
