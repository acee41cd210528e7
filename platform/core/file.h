// Files as the engine uses them: opened in a DOS file mode (access and share mode), read and
// written at explicit 64-bit positions, with byte-range locks that belong to the open file.
//
// Why open-file-description locks: POSIX record locks (F_SETLK) belong to the process and are
// all dropped when the process closes *any* descriptor of the file, and a process never
// conflicts with itself. OFD locks (F_OFD_SETLK) belong to the open file description, survive
// the closing of other descriptors of the same file and conflict between two opens in one
// process, which is what the engine's locking expects.
//
// Share modes are emulated on a byte range far above every range the engine locks
// (kShareLockOffset): the exclusive, deny-write and deny-read modes take it for writing, the
// deny-none and compatibility modes take it for reading, so a conflicting open fails with DOS
// code 32. The share lock follows the share mode whatever the access: a table opened read-only
// and exclusively keeps every other open out. A read-only descriptor cannot hold a write lock,
// so for a denying mode on it the File opens a second descriptor of the same file for reading
// and writing (checked by device and inode to be the same file) that holds only the share lock
// and is never read or written; where write access is refused, so is the open (32). Byte-range
// locks asked for through Lock on a read-only descriptor are read locks: that still keeps
// writers out and lets other readers in. Locks are advisory on Linux; every access goes
// through the engine, which takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace platform {

// DOS file-mode bits: the low three bits are the access, bits 4-6 the share mode.
inline constexpr int kModeRead = 0;
inline constexpr int kModeWrite = 1;
inline constexpr int kModeReadWrite = 2;
inline constexpr int kShareCompat = 0x00;
inline constexpr int kShareExclusive = 0x10;
inline constexpr int kShareDenyWrite = 0x20;
inline constexpr int kShareDenyRead = 0x30;
inline constexpr int kShareDenyNone = 0x40;

inline constexpr uint64_t kShareLockOffset = uint64_t{1} << 62;

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing file in `mode`. Returns 0 or a DOS code (2 missing, 5 denied, 32 share
  // conflict or a denying share mode that write access to the file cannot hold, ...). The file
  // must not be open already.
  int Open(const std::string& path, int mode);
  // Creates `path` (truncating an existing file) for reading and writing, with the share mode
  // bits of `mode`. Returns 0 or a DOS code.
  int Create(const std::string& path, int mode);
  // Closes the file (its locks go with it). Returns 0 or a DOS code; closing a closed file is 0.
  int Close();

  // Reads up to `n` bytes at `offset`; *got receives the count read (short at end of file).
  // Returns 0 or a DOS code.
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) const;
  // Writes `n` bytes at `offset`; *written receives the count. A short write returns 101.
  int WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written = nullptr);
  // Current size in bytes.
  int Size(uint64_t* size) const;
  int Truncate(uint64_t size);
  // Writes the file's buffers to the disk.
  int Flush();
  // Sets the file's permission bits (07777) to `bits`. Returns 0 or a DOS code.
  int SetPermissions(uint32_t bits);

  // Takes a byte-range lock without waiting. Returns 0, 33 when another open holds a
  // conflicting lock, or another DOS code. `exclusive` asks for a write lock; on a read-only
  // descriptor a read lock is taken instead.
  int Lock(uint64_t offset, uint64_t length, bool exclusive = true);
  int Unlock(uint64_t offset, uint64_t length);

  // Changes the share mode of the open file to the share bits of `mode` by converting the share
  // lock, so the file's other locks stay and the file is never without a share lock. Returns
  // 0, 32 when another open's share mode conflicts or write access for a denying mode on a
  // read-only file is refused, 2 when the file's name no longer leads to it (needed for that
  // case only), or another DOS code; on failure the old share mode stays. The access is
  // unchanged.
  int ChangeShareMode(int mode);

  bool IsOpen() const { return fd_ >= 0; }
  bool IsReadOnly() const { return read_only_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int Finish(int fd, const std::string& path, int mode, bool read_only);

  int fd_ = -1;
  int share_fd_ = -1;  // descriptor opened for writing that holds the share lock, or -1
  bool read_only_ = false;
  std::string path_;
};

// Creates the empty file `path`, which must not exist yet, readable and writable by its owner
// only. Returns 0 or a DOS code; when the name is taken errno is EEXIST.
int CreateNewFile(const std::string& path);
// Renames the file `from` to `to`, replacing a file `to`. Returns 0 or a DOS code.
int RenameFile(const std::string& from, const std::string& to);
// Removes the file `path`. Returns 0 or a DOS code (2 when it does not exist).
int RemoveFile(const std::string& path);
// Writes the folder that holds the file `path` to the disk, so that the names created, renamed
// or removed in it so far survive a crash. Returns 0 or a DOS code.
int SyncFolderOf(const std::string& path);

// What FileStatus tells of a file.
struct TFileStatus {
  bool folder = false;       // a folder
  bool regular = false;      // a plain file (not a folder, device, socket or pipe)
  uint32_t permissions = 0;  // the permission bits (07777)
  uint64_t size = 0;         // bytes
  int64_t modified = 0;      // time of the last change of its contents, seconds since 1970
};
// Reads the status of `path` into *status. With `follow_links` a symbolic link at the end of
// the path reports its target, without it the link itself. Returns 0 or a DOS code (2 when
// nothing of that name exists); on failure *status is cleared.
int FileStatus(const std::string& path, TFileStatus* status, bool follow_links = true);
// Fills *names with the names in the folder `folder` ("": the current folder), without "."
// and "..", in no particular order. Returns 0 or a DOS code (2 or 3 when there is no such
// folder); on failure *names is empty.
int ListFolder(const std::string& folder, std::vector<std::string>* names);

// What ReadRegularFile makes of a file longer than its limit.
enum class TLongFile {
  kRefuse,    // reads none of it
  kFirstPart  // reads its first `limit` bytes
};

// Why ReadRegularFile refused a file that it found.
enum class TFileRefusal {
  kNone,        // not refused (read, or another failure)
  kNotRegular,  // a folder, a FIFO, a device or a socket
  kTooLong      // longer than the limit, with TLongFile::kRefuse
};

// Reads the file `path` (a symbolic link at its end is followed) into *bytes, never more than
// `limit` bytes of it. Only a regular file is read: anything else is refused before it is
// opened, and the open waits for no FIFO's writer even when one is swapped in. A file longer
// than `limit`, also one that grows past it while it is read, is refused or gives its first
// `limit` bytes, as `long_file` says. Returns 0 or a DOS code (2 when nothing of that name
// exists); a refusal returns 5 with *refusal (when given) saying why, which is kNone on every
// other outcome. On failure *bytes is empty. *status, when given, receives the file's status.
int ReadRegularFile(const std::string& path, size_t limit, TLongFile long_file, std::string* bytes,
                    TFileRefusal* refusal = nullptr, struct stat* status = nullptr);

// ---- Test seam: file changes -------------------------------------------------------------

// A change to a file or a folder that this module is about to make.
enum class TFileChange {
  kCreate,
  kWrite,
  kTruncate,
  kFlush,
  kPermissions,
  kLock,
  kUnlock,
  kRename,
  kRemove,
  kSyncFolder
};

// Called, when set, before every change made through this module (File::Create, WriteAt,
// Truncate, Flush, SetPermissions, Lock and Unlock, CreateNewFile, RenameFile, RemoveFile,
// SyncFolderOf, and the create, write, flush and rename of the temporary file of ReplaceFile and
// ReplaceFileThrough) and CreateUniqueFile with the path of the file it concerns (a rename's
// source; for a folder sync the file given). A result other than 0 is an errno value: the call
// then fails with that error and changes nothing. Tests use it to stop a process, or fail one
// call, at an exact moment of a longer operation.
using FileChangeHook = int (*)(TFileChange change, const std::string& path);
// Sets the hook (nullptr: none, the default).
void SetFileChangeHook(FileChangeHook hook);

// Called, when set, before every read through File::ReadAt with the file's path. A result other
// than 0 is an errno value: the read then fails with that error and reads nothing. Kept apart
// from the change hook, whose callers count changes. Tests use it to fail a read.
using FileReadHook = int (*)(const std::string& path);
// Sets the hook (nullptr: none, the default).
void SetFileReadHook(FileReadHook hook);

// The file `path` names once symbolic links at its end are followed (it need not exist).
std::string FollowLinks(std::string path);

// What ReplaceFile does with a symbolic link at the end of its path.
enum class TLinkAtEnd {
  kFollow,  // writes the file the link leads to (created when missing); the link stays a link
  kReplace  // puts the new file in the link's place; what the link leads to is never touched
};

// Replaces the whole content of the file `path` (created when missing) with `bytes`, so that a
// crash at any point leaves the old content or the new one, never a cut file: the bytes go to
// a new temporary file beside the target, which takes the old file's permission bits (a new
// file's are 0666 less the umask), is flushed and renamed over the target. The temporary file
// is created under a name of this process that nothing holds (an existing name, a symbolic
// link or a FIFO planted there included, is passed over, never opened). A symbolic link at the
// end of `path` is followed or replaced as `link` says; a replaced link counts as no file, so
// the new file has a new file's permission bits. Folders on the way are always followed. A
// folder, a FIFO or a device in the target's place is refused with 5. Returns 0, or a DOS
// code: the target is then as it was and no temporary file is left.
int ReplaceFile(const std::string& path, const std::string& bytes,
                TLinkAtEnd link = TLinkAtEnd::kFollow);

// The step under ReplaceFile for callers that already hold the target's status and its
// folder: writes through the temporary file `temp`, which must not exist. `old` is the old
// file's status (null for a new file), `folder_fd` the target's open folder, flushed after the
// rename (-1: none). Returns 0 or a DOS code; on failure `temp` is gone.
int ReplaceFileThrough(const std::string& target, const std::string& temp, const std::string& bytes,
                       const struct stat* old, int folder_fd);

}  // namespace platform
