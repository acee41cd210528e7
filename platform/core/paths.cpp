/*
 * Maps names onto the file system: case-insensitive path resolution, the program's path and
 * folder, the working, temporary and private runtime folders, unique temporary files and free disk
 * space. ResolveCase walks a path component by component and asks FindNoCase to scan a folder only
 * where the exact name is missing. Two pieces of file-level state act as test hooks: an overriding
 * program path that ProgramPath returns, and a fixed free-space figure that DiskFreeBytes returns.
 */
#include "platform/core/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/file.h"

namespace platform {
namespace {

std::string& ProgramPathOverride() {
  static std::string path;
  return path;
}

// Folds only ASCII letters, so bytes above 127 must match exactly; "Readme" equals "README".
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Finds an entry of `dir` whose name equals `name` regardless of case; empty when none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  // An empty folder means the current one, as when a relative path is resolved.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::vector<std::string> found;
  while (dirent* e = readdir(d)) {
    if (EqualNoCase(e->d_name, name)) found.emplace_back(e->d_name);
  }
  closedir(d);
  if (found.empty()) return {};
  // Sorting makes the choice among case variants independent of readdir order; "abc" and "ABC"
  // give "ABC", since capitals sort first by byte.
  std::sort(found.begin(), found.end());
  return found.front();
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat st {};
  // lstat counts a dangling symbolic link as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string ResolveCase(const std::string& path) {
  if (path.empty() || PathExists(path)) return path;
  // For example "/home/u/DOCS/a.txt" with only "docs" present gives "/home/u/docs/a.txt".
  std::string done;  // resolved prefix, ending with "/" unless empty
  size_t pos = 0;
  if (path[0] == '/') {
    done = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string comp =
        path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    // Empty components from doubled slashes, ".", and ".." pass through unchanged.
    if (!comp.empty() && comp != "." && comp != "..") {
      std::string exact = done + comp;
      if (!PathExists(exact)) {
        std::string match = FindNoCase(done, comp);
        // With no match, this component and the rest are kept as given after the resolved prefix.
        if (match.empty()) return done + path.substr(pos);
        comp = match;
      }
    }
    done += comp;
    if (slash == std::string::npos) break;
    done += "/";
    pos = slash + 1;
  }
  return done;
}

std::string ProgramPath() {
  if (!ProgramPathOverride().empty()) return ProgramPathOverride();
  std::vector<char> buf(4096);
  // readlink writes no terminating NUL, so the returned length bounds the text.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

void SetProgramPath(const std::string& path) { ProgramPathOverride() = path; }

std::string ProgramDir() {
  const std::string program = ProgramPath();
  const size_t slash = program.rfind('/');
  // The slash is kept: "/opt/app/bin/run" gives "/opt/app/bin/".
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

std::string CurrentDir() {
  std::vector<char> buf(4096);
  // When getcwd fails, the relative "./" stands in.
  if (!getcwd(buf.data(), buf.size())) return "./";
  std::string dir(buf.data());
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string dir = (t && *t) ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

namespace {

// A folder of this user that no one else may read, write or enter, as `st` describes it.
bool PrivateFolder(const struct stat& st) {
  // (mode & 077) == 0 means group and others hold no permission bit at all.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string PrivateRuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // A relative XDG_RUNTIME_DIR is ignored, as is one this user cannot write into and enter.
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && PrivateFolder(st) &&
      access(runtime, W_OK | X_OK) == 0) {
    std::string dir = runtime;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  // The shared temporary folder: anyone may have put something under our name first. mkdir
  // never follows a link, and lstat looks at the name itself, so a link is refused, not
  // followed; in a sticky folder no one else can rename or remove our folder afterwards.
  const std::string dir = TempDir() + "practice-exam-" + std::to_string(geteuid());
  // An existing entry is accepted here and judged by the lstat check that follows.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (lstat(dir.c_str(), &st) != 0 || !PrivateFolder(st)) return {};
  return dir + "/";
}

int CreateUniqueFile(const std::string& dir, const std::string& prefix, std::string* name) {
  name->clear();
  static const char kHex[] = "0123456789ABCDEF";
  std::random_device rd;
  // The seed mixes random_device with the process id.
  std::mt19937 gen(rd() ^ static_cast<unsigned>(getpid()));
  int last = 0;
  for (int attempt = 0; attempt < 65536; ++attempt) {
    // 16 random bits give four hex digits: 0x3A7F with prefix "EX" names "EX3A7F.TMP".
    unsigned v = gen() & 0xFFFF;
    std::string candidate = dir + prefix;
    for (int shift = 12; shift >= 0; shift -= 4) candidate += kHex[(v >> shift) & 0xF];
    candidate += ".TMP";
    const int rc = CreateNewFile(candidate);
    if (rc == 0) {
      *name = candidate;
      return 0;
    }
    // Any failure other than a name collision ends the search with CreateNewFile's code.
    if (errno != EEXIST) return rc;
    last = EEXIST;
  }
  // Every attempt collided with an existing name.
  return DosCodeFromErrno(last);
}

namespace {
// Set by SetTestDiskFreeBytes and cleared by ClearTestDiskFreeBytes.
bool test_disk_free_set = false;
int64_t test_disk_free = 0;
}  // namespace

void SetTestDiskFreeBytes(int64_t bytes) {
  test_disk_free = bytes;
  test_disk_free_set = true;
}

void ClearTestDiskFreeBytes() { test_disk_free_set = false; }

int64_t DiskFreeBytes(const std::string& path) {
  struct statvfs vfs {};
  // statvfs runs even while a test figure is set, so a missing path still reports -1.
  if (statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return -1;
  if (test_disk_free_set) return test_disk_free;
  // The 128-bit product cannot overflow; a result above INT64_MAX is clamped to it.
  unsigned __int128 bytes = static_cast<unsigned __int128>(vfs.f_bavail) * vfs.f_frsize;
  if (bytes > static_cast<unsigned __int128>(INT64_MAX)) return INT64_MAX;
  return static_cast<int64_t>(bytes);
}

}  // namespace platform
