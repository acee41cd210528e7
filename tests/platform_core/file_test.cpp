// The file layer: positioned reads and writes, DOS codes for failures, share modes and byte-range
// locks within and across processes, the change hook, folders, and whole-file replacement.
#include "platform/core/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/dos_error.h"
#include "platform/core/paths.h"
#include "tests/support/fifo.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Writing 3 bytes at offset 10 into an empty new file grows it to 10 + 3 = 13 bytes, so Size
// reports 13 with nothing written below offset 10.
TEST(FileTest, ReadsAndWritesAtPositions) {
  TempDir dir;
  File f;
  ASSERT_EQ(f.Create(dir / "a.bin", kModeReadWrite), 0);
  ASSERT_EQ(f.WriteAt(10, "xyz", 3), 0);
  uint64_t size = 0;
  ASSERT_EQ(f.Size(&size), 0);
  EXPECT_EQ(size, 13u);
  char buf[8] = {};
  size_t got = 0;
  // Only offsets 11 and 12 exist, so asking for 8 bytes yields 13 - 11 = 2, and the call still
  // returns 0: a short read at the end is not an error.
  ASSERT_EQ(f.ReadAt(11, buf, 8, &got), 0);
  EXPECT_EQ(got, 2u);  // short read at the end of the file
  EXPECT_EQ(std::string(buf, got), "yz");
  EXPECT_EQ(f.Flush(), 0);
  EXPECT_EQ(f.Close(), 0);
}

// Each failed Open reports its cause as a DOS code, and the same File object is reused after every
// failure.
TEST(FileTest, OpenErrorsMapToDosCodes) {
  TempDir dir;
  File f;
  EXPECT_EQ(f.Open(dir / "missing.dbf", kModeReadWrite), kDosFileNotFound);
  // A missing parent folder is reported as file not found, the same as a missing file in an
  // existing folder.
  EXPECT_EQ(f.Open(dir / "nodir/x.dbf", kModeReadWrite), kDosFileNotFound);
  WriteFileBytes(dir / "plain", "x");
  // "plain" is a regular file, so a path that goes through it as if it were a folder gives path
  // not found instead.
  EXPECT_EQ(f.Open(dir / "plain/x.dbf", kModeReadWrite), kDosPathNotFound);
  // Opening a folder as a file is refused with access denied, even for reading only.
  EXPECT_EQ(f.Open(dir.path(), kModeRead), kDosAccessDenied);
}

// A FIFO or a device in a file's place is refused at once, in every mode: a FIFO opened for
// reading would otherwise wait for a writer that never comes.
TEST(FileTest, OnlyARegularFileOpens) {
  TempDir dir;
  const std::string fifo = dir / "t.dbf";
  ASSERT_TRUE(testing_support::MakeFifo(fifo));
  for (const int mode : {kModeRead, kModeReadWrite, kModeRead | kShareDenyNone}) {
    SCOPED_TRACE(mode);
    File f;
    int rc = -1;
    // The open runs while nothing has the FIFO open for writing; the expectation is that it still
    // comes back.
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(fifo, [&] { rc = f.Open(fifo, mode); }));
    EXPECT_EQ(rc, kDosAccessDenied);
    // A refused open leaves the File closed.
    EXPECT_FALSE(f.IsOpen());
    File g;
    // /dev/null is a character device, so it is refused the same way in each mode.
    EXPECT_EQ(g.Open("/dev/null", mode), kDosAccessDenied);
  }
  File c;
  // Create does not open or replace a FIFO that already holds the name.
  EXPECT_EQ(c.Create(fifo, kModeReadWrite), kDosAccessDenied);
}

// A File opened with kModeRead reports itself read-only, and WriteAt on it fails with access
// denied.
TEST(FileTest, ReadOnlyModeRefusesWrites) {
  TempDir dir;
  WriteFileBytes(dir / "r.bin", "abc");
  File f;
  ASSERT_EQ(f.Open(dir / "r.bin", kModeRead), 0);
  EXPECT_TRUE(f.IsReadOnly());
  EXPECT_EQ(f.WriteAt(0, "z", 1), kDosAccessDenied);
}

// One row of the share table: the open held first, the open tried next, and the DOS code the
// second open must return, 0 for success; name becomes the suffix of the test's name.
struct ShareCase {
  const char* name;
  int first;
  int second;
  int expected;
};

class ShareModeTest : public ::testing::TestWithParam<ShareCase> {};

// Both opens come from this one process on two File objects, and a stays open while b is tried.
TEST_P(ShareModeTest, SecondOpenInSameProcess) {
  const ShareCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "t.dbf", "data");
  File a, b;
  ASSERT_EQ(a.Open(dir / "t.dbf", c.first), 0);
  EXPECT_EQ(b.Open(dir / "t.dbf", c.second), c.expected);
  // Success and IsOpen go together: a refused second open leaves b closed.
  EXPECT_EQ(b.IsOpen(), c.expected == 0);
}

// Compat with compat, and deny-none with compat, both open; an exclusive open on either side gives
// a share violation, whichever of the two came first.
INSTANTIATE_TEST_SUITE_P(
    Modes, ShareModeTest,
    ::testing::Values(ShareCase{"CompatWithCompat", kModeReadWrite, kModeReadWrite, 0},
                      ShareCase{"DenyNoneWithCompat", kModeReadWrite | kShareDenyNone, kModeRead,
                                0},
                      ShareCase{"ExclusiveBlocksCompat", kModeReadWrite | kShareExclusive,
                                kModeRead, kDosShareViolation},
                      ShareCase{"CompatBlocksExclusive", kModeRead,
                                kModeReadWrite | kShareExclusive, kDosShareViolation},
                      ShareCase{"ExclusiveBlocksExclusive", kModeReadWrite | kShareExclusive,
                                kModeReadWrite | kShareExclusive, kDosShareViolation}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return info.param.name; });

// Closing the exclusive holder releases its share lock, so a later compat open succeeds.
TEST(FileTest, ShareLockGoesWithClose) {
  TempDir dir;
  WriteFileBytes(dir / "t.dbf", "data");
  File a, b;
  ASSERT_EQ(a.Open(dir / "t.dbf", kModeReadWrite | kShareExclusive), 0);
  a.Close();
  EXPECT_EQ(b.Open(dir / "t.dbf", kModeReadWrite), 0);
}

// Byte-range locks belong to each open, not to the process: a, b and c are three opens of one file
// in one process. The offset lies far past the 4-byte file, so a lock need not cover existing
// bytes.
TEST(FileTest, ByteRangeLocksConflictBetweenOpensAndSurviveOtherCloses) {
  TempDir dir;
  WriteFileBytes(dir / "t.dbf", "data");
  File a, b, c;
  ASSERT_EQ(a.Open(dir / "t.dbf", kModeReadWrite), 0);
  ASSERT_EQ(b.Open(dir / "t.dbf", kModeReadWrite), 0);
  ASSERT_EQ(c.Open(dir / "t.dbf", kModeReadWrite), 0);
  ASSERT_EQ(a.Lock(1000000000, 1), 0);
  c.Close();  // a process-owned lock would be dropped here
  // b is refused a's byte although both opens belong to the same process.
  EXPECT_EQ(b.Lock(1000000000, 1), kDosLockViolation);
  EXPECT_EQ(b.Lock(1000000001, 1), 0);  // the neighbouring byte is free
  ASSERT_EQ(a.Unlock(1000000000, 1), 0);
  // Once a unlocks, the same byte is free for b.
  EXPECT_EQ(b.Lock(1000000000, 1), 0);
}

// A lock taken through a read-only open is shared: two readers both lock bytes 5 to 14, while a
// read/write open is refused the same range.
TEST(FileTest, ReadOnlyDescriptorTakesReadLocks) {
  TempDir dir;
  WriteFileBytes(dir / "t.dbf", "data");
  File r1, r2, w;
  ASSERT_EQ(r1.Open(dir / "t.dbf", kModeRead), 0);
  ASSERT_EQ(r2.Open(dir / "t.dbf", kModeRead), 0);
  ASSERT_EQ(w.Open(dir / "t.dbf", kModeReadWrite), 0);
  ASSERT_EQ(r1.Lock(5, 10), 0);
  EXPECT_EQ(r2.Lock(5, 10), 0);                 // readers share
  EXPECT_EQ(w.Lock(5, 10), kDosLockViolation);  // writers are kept out
}

// Share modes against each other between two processes: a child opens the file and holds it,
// the parent tries each opener in turn. A mode that denies others anything keeps every other
// open out, whatever the access either side asks for.
TEST(FileTest, ShareModesAcrossTwoProcesses) {
  constexpr int R = kModeRead;
  constexpr int RW = kModeReadWrite;
  constexpr int kShare = kDosShareViolation;
  // An open the parent tries; its index in openers is the index of its expected result in each
  // Holder.
  struct Opener {
    const char* name;
    int mode;
  };
  const Opener openers[] = {{"read deny-none", R | kShareDenyNone},
                            {"read/write deny-none", RW | kShareDenyNone},
                            {"read deny-write", R | kShareDenyWrite},
                            {"read/write exclusive", RW | kShareExclusive}};
  // The mode the child process opens and holds, with the result each opener must get from the
  // parent while it is held.
  struct Holder {
    const char* name;
    int mode;
    std::vector<int> expected;  // one result per opener
  };
  // Holders in compat or deny-none mode let both deny-none openers in and refuse the deny-write
  // and exclusive ones; holders that deny write, read or both refuse all four. The row "read
  // compat" thus reads 0, 0, violation, violation.
  const std::vector<Holder> holders = {
      {"read compat", R | kShareCompat, {0, 0, kShare, kShare}},
      {"read deny-none", R | kShareDenyNone, {0, 0, kShare, kShare}},
      {"read deny-write", R | kShareDenyWrite, {kShare, kShare, kShare, kShare}},
      {"read deny-read", R | kShareDenyRead, {kShare, kShare, kShare, kShare}},
      {"read exclusive", R | kShareExclusive, {kShare, kShare, kShare, kShare}},
      {"read/write compat", RW | kShareCompat, {0, 0, kShare, kShare}},
      {"read/write deny-none", RW | kShareDenyNone, {0, 0, kShare, kShare}},
      {"read/write deny-write", RW | kShareDenyWrite, {kShare, kShare, kShare, kShare}},
      {"read/write exclusive", RW | kShareExclusive, {kShare, kShare, kShare, kShare}},
  };
  TempDir dir;
  const std::string path = dir / "t.dbf";
  WriteFileBytes(path, "data");
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.name);
    // to_parent carries the child's open result as one char; closing to_child's write end tells
    // the child to let the file go.
    testing_support::Pipe to_child, to_parent;
    testing_support::ChildProcesses kids;
    // The child closes the pipe ends it does not use; if it kept to_child's write end open,
    // WaitClosed could not see the parent close it. It exits with 2 when its result cannot be
    // sent.
    const pid_t pid = kids.Start([&] {
      to_child.CloseWrite();
      to_parent.CloseRead();
      File held;
      const int rc = held.Open(path, h.mode);
      if (!to_parent.Put(static_cast<char>(rc))) return 2;
      to_child.WaitClosed();  // hold the file until the parent is done
      return 0;
    });
    ASSERT_GT(pid, 0);
    // The parent closes its unused ends in the same way.
    to_child.CloseRead();
    to_parent.CloseWrite();
    // Waiting for the child's 0 makes sure the file is held before any opener is tried.
    ASSERT_EQ(to_parent.Get(), 0) << "the holder's own open";
    for (size_t i = 0; i < std::size(openers); ++i) {
      File f;
      EXPECT_EQ(f.Open(path, openers[i].mode), h.expected[i]) << openers[i].name;
    }
    // Closing the write end releases the child, which then ends with status 0 and so gives up the
    // file before the next holder's round.
    to_child.CloseWrite();
    EXPECT_EQ(kids.Wait(pid), 0);
  }
}

// ChangeShareMode changes the share mode of an open that is already held: exclusive is refused
// while another open exists and granted once this open is alone.
TEST(FileTest, ShareModeChangesOnAReadOnlyFile) {
  TempDir dir;
  const std::string path = dir / "t.dbf";
  WriteFileBytes(path, "data");
  File ro, other;
  ASSERT_EQ(ro.Open(path, kModeRead | kShareDenyNone), 0);
  ASSERT_EQ(other.Open(path, kModeRead | kShareDenyNone), 0);
  EXPECT_EQ(ro.ChangeShareMode(kShareExclusive), kDosShareViolation);  // another reader is in
  other.Close();

  // other is closed, so ro is now the only open of the file.
  ASSERT_EQ(ro.ChangeShareMode(kShareExclusive), 0);
  EXPECT_EQ(other.Open(path, kModeReadWrite | kShareDenyNone), kDosShareViolation);
  EXPECT_EQ(other.Open(path, kModeRead | kShareDenyNone), kDosShareViolation);
  // A new share mode does not change access: the File stays read-only, writes are refused and
  // reads still work.
  EXPECT_TRUE(ro.IsReadOnly());
  EXPECT_EQ(ro.WriteAt(0, "z", 1), kDosAccessDenied);
  char buf[4] = {};
  size_t got = 0;
  ASSERT_EQ(ro.ReadAt(0, buf, 4, &got), 0);
  EXPECT_EQ(std::string(buf, got), "data");

  // Going back to deny-none lets other opens in again.
  ASSERT_EQ(ro.ChangeShareMode(kShareDenyNone), 0);
  ASSERT_EQ(other.Open(path, kModeReadWrite | kShareDenyNone), 0);
  other.Close();

  // A renamed file keeps the descriptor that holds its share lock.
  ASSERT_EQ(std::rename(path.c_str(), (dir / "moved.dbf").c_str()), 0);
  // The file was renamed while ro held it, and the exclusive mode now covers it under its new
  // name.
  ASSERT_EQ(ro.ChangeShareMode(kShareExclusive), 0);
  EXPECT_EQ(other.Open(dir / "moved.dbf", kModeRead | kShareDenyNone), kDosShareViolation);
  EXPECT_EQ(ro.Close(), 0);

  // Without one, once the name leads elsewhere a denying mode cannot be had; the old one stays.
  ASSERT_EQ(ro.Open(dir / "moved.dbf", kModeRead | kShareDenyNone), 0);
  ASSERT_EQ(std::rename((dir / "moved.dbf").c_str(), (dir / "again.dbf").c_str()), 0);
  WriteFileBytes(dir / "moved.dbf", "another file");
  // The request fails with file not found because the name no longer leads to the file ro holds.
  EXPECT_EQ(ro.ChangeShareMode(kShareExclusive), kDosFileNotFound);
  // other still opens read/write, which shows ro kept its earlier deny-none mode.
  ASSERT_EQ(other.Open(dir / "again.dbf", kModeReadWrite | kShareDenyNone), 0);
  EXPECT_EQ(other.Close(), 0);
  EXPECT_EQ(ro.Close(), 0);
  // With ro closed an exclusive open succeeds, so no share lock was left on again.dbf.
  EXPECT_EQ(other.Open(dir / "again.dbf", kModeReadWrite | kShareExclusive), 0);
}

// The folder's entries, sorted.
std::vector<std::string> Entries(const std::string& folder) {
  // directory_iterator leaves out "." and "..", and the names are sorted so comparisons do not
  // depend on listing order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileTest, RenameRemoveAndFolderSync) {
  TempDir dir;
  WriteFileBytes(dir / "a", "new");
  WriteFileBytes(dir / "b", "old");
  // RenameFile replaces an existing target: b ends up with a's content.
  EXPECT_EQ(RenameFile(dir / "a", dir / "b"), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "b"), "new");
  // The second rename finds a gone, and the second removal below finds b gone, both giving file
  // not found.
  EXPECT_EQ(RenameFile(dir / "a", dir / "b"), kDosFileNotFound);
  EXPECT_EQ(SyncFolderOf(dir / "b"), 0);
  EXPECT_EQ(RemoveFile(dir / "b"), 0);
  EXPECT_EQ(RemoveFile(dir / "b"), kDosFileNotFound);
}

// The test hook sees every change with its file and can refuse it: the call then fails with the
// hook's error and changes nothing.
TEST(FileTest, ChangeHookSeesAndRefusesChanges) {
  TempDir dir;
  // seen and refused are static so the hook lambda can reach them without capturing anything.
  static std::vector<std::pair<TFileChange, std::string>> seen;
  static TFileChange refused;
  seen.clear();
  SetFileChangeHook([](TFileChange change, const std::string& path) {
    seen.emplace_back(change, path);
    // Only the change named by refused fails, with ENOSPC, which the caller receives as
    // kDosWriteError; every other change passes.
    return change == refused ? ENOSPC : 0;
  });
  const std::string a = dir / "a";
  // These are listed in the order the chain below makes them.
  const std::vector<TFileChange> all = {TFileChange::kCreate,      TFileChange::kWrite,
                                        TFileChange::kLock,        TFileChange::kUnlock,
                                        TFileChange::kFlush,       TFileChange::kTruncate,
                                        TFileChange::kPermissions, TFileChange::kRename,
                                        TFileChange::kSyncFolder,  TFileChange::kRemove};
  // Round i refuses change i: each earlier step succeeds and the chain stops at the refused one,
  // so the hook sees exactly i + 1 changes.
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    // Each round starts with a holding "abc" and no b left from the round before.
    WriteFileBytes(a, "abc");
    ::unlink((dir / "b").c_str());
    refused = all[i];
    seen.clear();
    File f;
    int rc = f.Create(a, kModeReadWrite);
    if (rc == 0) rc = f.WriteAt(0, "xyz", 3);
    if (rc == 0) rc = f.Lock(0, 1);
    if (rc == 0) rc = f.Unlock(0, 1);
    if (rc == 0) rc = f.Flush();
    if (rc == 0) rc = f.Truncate(2);
    if (rc == 0) rc = f.SetPermissions(0600);
    // Close is not among the hooked changes and runs in every round.
    f.Close();
    if (rc == 0) rc = RenameFile(a, dir / "b");
    if (rc == 0) rc = SyncFolderOf(dir / "b");
    if (rc == 0) rc = RemoveFile(dir / "b");
    EXPECT_EQ(rc, kDosWriteError);
    ASSERT_EQ(seen.size(), i + 1);
    EXPECT_EQ(seen.back().first, all[i]);
    // The first change seen in each round is the create of a.
    EXPECT_EQ(seen.front().second, a);
    // Content after refusing change i: a refused create keeps "abc"; a refused write finds the
    // file already emptied by Create; lock through truncate leave "xyz"; later rounds see "xy",
    // cut by Truncate(2).
    const std::vector<std::string> left = {"abc", "",   "xyz", "xyz", "xyz",
                                           "xyz", "xy", "xy",  "xy",  "xy"};
    // Up to index 7, the refused rename, the content is still at a; from the refused folder sync
    // on it sits at b.
    const std::string still = i <= 7 ? a : dir / "b";
    EXPECT_EQ(testing_support::ReadFileBytes(still), left[i]);
  }
  // The hook is cleared so later tests run without it.
  SetFileChangeHook(nullptr);
}

// An I/O error is a read error (100) when a read meets it and a write error (101) when a write
// or another change of the file does.
TEST(FileTest, AnIOErrorIsAReadErrorOnReadsAndAWriteErrorOnChanges) {
  TempDir dir;
  const std::string a = dir / "a";
  WriteFileBytes(a, "abc");
  File f;
  ASSERT_EQ(f.Open(a, kModeReadWrite), 0);
  // With every read failing with EIO, ReadAt gives kDosReadError and sets got to 0 although it
  // held 9.
  SetFileReadHook([](const std::string&) { return EIO; });
  char buf[3] = {};
  size_t got = 9;
  EXPECT_EQ(f.ReadAt(0, buf, sizeof buf, &got), kDosReadError);
  EXPECT_EQ(got, 0u);
  SetFileReadHook(nullptr);
  EXPECT_EQ(f.ReadAt(0, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "abc");
  // Every change now fails with EIO, so writes, truncation, flushing and whole-file replacement
  // each give kDosWriteError.
  SetFileChangeHook([](TFileChange, const std::string&) { return EIO; });
  EXPECT_EQ(f.WriteAt(0, "xyz", 3), kDosWriteError);
  EXPECT_EQ(f.Truncate(1), kDosWriteError);
  EXPECT_EQ(f.Flush(), kDosWriteError);
  EXPECT_EQ(ReplaceFile(dir / "b", "new"), kDosWriteError);
  SetFileChangeHook(nullptr);
  // None of the refused changes reached the file.
  EXPECT_EQ(testing_support::ReadFileBytes(a), "abc");
  // The plain mapping of EIO gives the read error, so the write errors above depend on the failed
  // operation being a change.
  EXPECT_EQ(DosCodeFromErrno(EIO), kDosReadError);
}

// The changes made outside an open File go through the hook too: a refused one leaves no file
// and no changed permission behind.
TEST(FileTest, ChangeHookRefusesNewFilesAndPermissions) {
  TempDir dir;
  static std::vector<std::pair<TFileChange, std::string>> seen;
  seen.clear();
  File f;
  // These succeed before the hook is set, leaving p with permission bits 0640.
  ASSERT_EQ(f.Create(dir / "p", kModeReadWrite), 0);
  ASSERT_EQ(f.SetPermissions(0640), 0);
  SetFileChangeHook([](TFileChange change, const std::string& path) {
    seen.emplace_back(change, path);
    return ENOSPC;
  });
  EXPECT_EQ(f.SetPermissions(0600), kDosWriteError);
  EXPECT_EQ(CreateNewFile(dir / "n"), kDosWriteError);
  std::string unique;
  EXPECT_EQ(CreateUniqueFile(dir.path(), "WENP", &unique), kDosWriteError);
  SetFileChangeHook(nullptr);
  // Three refused changes: p's permissions, the create of n, and the create for the unique file,
  // whose name is not checked.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(TFileChange::kPermissions, std::string(dir / "p")));
  EXPECT_EQ(seen[1], std::make_pair(TFileChange::kCreate, std::string(dir / "n")));
  EXPECT_EQ(seen[2].first, TFileChange::kCreate);
  // A refused CreateUniqueFile leaves the name it returns empty.
  EXPECT_EQ(unique, "");
  TFileStatus st;
  ASSERT_EQ(FileStatus(dir / "p", &st), 0);
  EXPECT_EQ(st.permissions, 0640u);
  // Only p is left: neither n nor a unique file was created.
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"p"});
}

// FileStatus tells files, folders and links apart; ListFolder names a folder's entries;
// CreateNewFile never takes a name that exists.
TEST(FileTest, StatusListingAndNewFiles) {
  TempDir dir;
  WriteFileBytes(dir / "data", "12345");
  ASSERT_EQ(::chmod((dir / "data").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("data", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir / "dangling").c_str()), 0);
  struct Case {
    const char* name;
    bool follow;
    int rc;
    bool folder, regular;
    uint64_t size;
  };
  // follow chooses whether a link is followed. A link seen itself is neither folder nor regular,
  // and its size is the length of its target text: 4 for both "data" and "gone".
  const Case cases[] = {
      {"data", true, 0, false, true, 5},
      {"sub", true, 0, true, false, 0},
      {"link", true, 0, false, true, 5},
      {"link", false, 0, false, false, 4},
      {"dangling", true, kDosFileNotFound, false, false, 0},
      {"dangling", false, 0, false, false, 4},
      {"missing", true, kDosFileNotFound, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow ? " followed" : " itself"));
    TFileStatus st;
    // Starting at 99 shows that a failed call still writes the size: "missing" expects 0.
    st.size = 99;
    EXPECT_EQ(FileStatus(dir / c.name, &st, c.follow), c.rc);
    EXPECT_EQ(st.folder, c.folder);
    EXPECT_EQ(st.regular, c.regular);
    // The size is checked for every entry except the folder.
    if (!c.folder) {
      EXPECT_EQ(st.size, c.size);
    }
  }
  TFileStatus data;
  ASSERT_EQ(FileStatus(dir / "data", &data), 0);
  // permissions carries the bits set by chmod above.
  EXPECT_EQ(data.permissions, 0444u);
  EXPECT_GT(data.modified, 0);

  // The list starts non-empty: ListFolder replaces its content and leaves it empty on failure.
  std::vector<std::string> names = {"left over"};
  ASSERT_EQ(ListFolder(dir.path(), &names), 0);
  std::sort(names.begin(), names.end());
  // The dangling link is listed too; "." and ".." are not.
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "data", "link", "sub"}));
  EXPECT_EQ(ListFolder(dir / "missing", &names), kDosFileNotFound);
  EXPECT_TRUE(names.empty());
  // A regular file given as a folder gives path not found.
  EXPECT_EQ(ListFolder(dir / "data", &names), kDosPathNotFound);

  EXPECT_EQ(CreateNewFile(dir / "new"), 0);
  ASSERT_EQ(FileStatus(dir / "new", &data), 0);
  EXPECT_EQ(data.size, 0u);
  // A new file is empty and carries permission bits 0600.
  EXPECT_EQ(data.permissions, 0600u);
  // An existing name is refused with errno EEXIST, and the file keeps its content.
  EXPECT_NE(CreateNewFile(dir / "data"), 0);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "data"), "12345");
}

TEST(ReplaceFileTest, ReplacesTheContentWholeKeepingModeAndLinks) {
  TempDir dir;
  WriteFileBytes(dir / "notes.txt", "old text, longer than the new one");
  ASSERT_EQ(::chmod((dir / "notes.txt").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("notes.txt", (dir / "link.txt").c_str()), 0);
  // A leftover of a writer that was killed does not stand in the way.
  WriteFileBytes(dir / "notes.txt.tmp", "stale");
  // Writing through the link leaves the link in place and gives notes.txt the new, shorter bytes
  // exactly, "\r\n" included, with its 0640 bits kept.
  ASSERT_EQ(ReplaceFile(dir / "link.txt", "a\r\nb"), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "notes.txt"), "a\r\nb");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  ASSERT_EQ(::stat((dir / "notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A name that does not exist yet is created, here with no bytes.
  ASSERT_EQ(ReplaceFile(dir / "new.txt", ""), 0);
  // The stale "notes.txt.tmp" is left as it was, and nothing else has been added.
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"link.txt", "new.txt", "notes.txt", "notes.txt.tmp"}));
}

TEST(ReplaceFileTest, AFailureLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  WriteFileBytes(dir / "plain", "x");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
  EXPECT_EQ(ReplaceFile(dir / "plain/notes.txt", "a"), kDosPathNotFound);
  EXPECT_EQ(ReplaceFile(dir / "missing/notes.txt", "a"), kDosFileNotFound);
  EXPECT_EQ(ReplaceFile(dir / "folder", "a"), kDosAccessDenied);
  // Root ignores a folder's permission bits, so this part runs only for other users.
  if (::geteuid() != 0) {
    WriteFileBytes(dir / "folder/kept.txt", "kept");
    // With bits 0500 no new entry can be made in the folder, so the replacement is refused and
    // kept.txt keeps its content.
    ASSERT_EQ(::chmod((dir / "folder").c_str(), 0500), 0);
    EXPECT_EQ(ReplaceFile(dir / "folder/kept.txt", "new"), kDosAccessDenied);
    // The write bit is restored so the folder can be read back and removed afterwards.
    ASSERT_EQ(::chmod((dir / "folder").c_str(), 0700), 0);
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "folder/kept.txt"), "kept");
  }
  // No temporary file is left beside any failed target.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "plain"), "x");
}

// With kReplace the notes file takes the place of a link planted at its name, whether the link
// leads to a file or nowhere; what it leads to stays as it was. Links and FIFOs planted at the
// temporary names are passed over, never opened or written through.
TEST(ReplaceFileTest, ALinkInThePlaceIsReplacedNeverWrittenThrough) {
  struct Case {
    const char* name;
    bool leads_to_a_file;
  } cases[] = {{"a link to a file elsewhere", true}, {"a dangling link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir elsewhere;
    if (c.leads_to_a_file) WriteFileBytes(elsewhere / "file", "theirs");
    ASSERT_EQ(::symlink((elsewhere / "file").c_str(), (dir / "notes.txt").c_str()), 0);
    // Temporary names take the form "notes.txt.<pid>-N.tmp"; slot 0 holds a planted link and slot
    // 1 a planted FIFO.
    const std::string temp = dir / ("notes.txt." + std::to_string(::getpid()));
    ASSERT_EQ(::symlink((elsewhere / "temp").c_str(), (temp + "-0.tmp").c_str()), 0);
    ASSERT_TRUE(testing_support::MakeFifo(temp + "-1.tmp"));
    // umask cannot be read without setting it, so it is set and at once restored; with mask 022
    // the expected bits are 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);

    ASSERT_EQ(ReplaceFile(dir / "notes.txt", "mine", TLinkAtEnd::kReplace), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "notes.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the notes file itself, not a link";
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "a new file's permission bits";
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "notes.txt"), "mine");
    // Nothing was created or changed elsewhere: no "temp" file behind the planted link, and "file"
    // keeps "theirs".
    EXPECT_EQ(Entries(elsewhere.path()),
              c.leads_to_a_file ? std::vector<std::string>{"file"} : std::vector<std::string>{});
    if (c.leads_to_a_file) {
      EXPECT_EQ(testing_support::ReadFileBytes(elsewhere / "file"), "theirs");
    }
    ASSERT_EQ(::lstat((temp + "-0.tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((temp + "-1.tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  // A FIFO in the place is no file to replace.
  TempDir dir;
  ASSERT_TRUE(testing_support::MakeFifo(dir / "notes.txt"));
  // A FIFO at the name is refused with access denied, and no other entry appears in the folder.
  EXPECT_EQ(ReplaceFile(dir / "notes.txt", "mine", TLinkAtEnd::kReplace), kDosAccessDenied);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"notes.txt"});
}

// Only a regular file is read, up to the limit: a longer one is refused or cut as asked, and
// anything else is refused for its kind, a FIFO without waiting for a writer.
TEST(ReadRegularFileTest, ReadsOnlyARegularFileUpToTheLimit) {
  TempDir dir;
  WriteFileBytes(dir / "ten", "0123456789");
  WriteFileBytes(dir / "eleven", "0123456789A");
  ASSERT_EQ(::symlink("ten", (dir / "link").c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
  ASSERT_TRUE(testing_support::MakeFifo(dir / "fifo"));
  // The limit is 10 bytes: "ten" fits exactly, while "eleven" is refused with kTooLong under
  // kRefuse and cut to its first 10 bytes under kFirstPart.
  constexpr auto kRefuse = TLongFile::kRefuse;
  constexpr auto kFirstPart = TLongFile::kFirstPart;
  struct Case {
    std::string path;
    TLongFile long_file;
    int rc;
    TFileRefusal refusal;
    std::string bytes;
  } cases[] = {
      {dir / "ten", kRefuse, 0, TFileRefusal::kNone, "0123456789"},
      {dir / "link", kRefuse, 0, TFileRefusal::kNone, "0123456789"},
      {dir / "eleven", kRefuse, kDosAccessDenied, TFileRefusal::kTooLong, ""},
      {dir / "eleven", kFirstPart, 0, TFileRefusal::kNone, "0123456789"},
      {dir / "folder", kFirstPart, kDosAccessDenied, TFileRefusal::kNotRegular, ""},
      {dir / "fifo", kFirstPart, kDosAccessDenied, TFileRefusal::kNotRegular, ""},
      {"/dev/zero", kFirstPart, kDosAccessDenied, TFileRefusal::kNotRegular, ""},
      {dir / "missing", kRefuse, kDosFileNotFound, TFileRefusal::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // bytes and refusal start with other values, so each case shows the call sets both: bytes
    // empty on failure, refusal kNone when nothing was refused, a missing file included.
    std::string bytes = "left over";
    TFileRefusal refusal = TFileRefusal::kTooLong;
    int rc = -1;
    // Each case runs under the FIFO check, so a read that waits for a writer fails the test
    // instead of hanging.
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(
        dir / "fifo", [&] { rc = ReadRegularFile(c.path, 10, c.long_file, &bytes, &refusal); }));
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(bytes, c.bytes);
  }
}

}  // namespace
}  // namespace platform
