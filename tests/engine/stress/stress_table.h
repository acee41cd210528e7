// A table whose every record says what it must hold, for tests that stop writers at any moment
// (the crash tests and the multi-process stress): record n carries ID n, a version VER that
// every write raises by one, a key KEY (indexed in skey.ndx; ID is indexed in sid.ndx) and a
// memo NOTE whose text is a function of ID and VER alone. A writer notes what it is about to
// write before it changes any file and what it wrote once the engine reported success, so a
// check of the files afterwards knows exactly which states each record may be in.
//
// The writes follow the engine's locking protocol as a program sharing the table would: the
// append lock around an append, the record lock around a rewrite (re-reading the record under
// it), the memo written through the memo text device before the record is saved.
//
// Qt-free and without GoogleTest: the stress program links it too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace stress {

inline constexpr const char* kTableName = "stress.dbf";
inline constexpr const char* kKeyIndexName = "skey.ndx";
inline constexpr const char* kIdIndexName = "sid.ndx";
inline constexpr uint8_t kKeyLength = 12;

// The lines of the memo of record `id` at version `ver` (none for some versions: the memo is
// then empty and the record's reference 0). Every line names the record and the version, and
// the number and length of the lines vary, so memos grow, shrink, move and vanish.
std::vector<std::string> MemoText(int32_t id, int32_t ver);

// The memo's size in bytes as stored in generation `gen` (text and line ends, with the 0x1A
// or the 8-byte block header); 0 for an empty memo.
uint64_t StoredMemoSize(int32_t id, int32_t ver, uint32_t gen);

// A key text of kKeyLength characters made from `n`.
std::string KeyText(uint32_t n);

// What a record holds apart from its memo.
struct TRecordState {
  int32_t ver = 0;
  std::string key;
  bool operator==(const TRecordState&) const = default;
};

// Creates the table (empty), its memo file in generation `gen` (131 or 139) with block size
// `block` (generation 139 only; 131 always has 512) and both indexes in `folder` (ending with
// "/"). Returns "" or what failed.
std::string CreateTable(const std::string& folder, uint32_t gen, uint16_t block);

// Opens the table in the current area, shared or exclusive, with both indexes when `indexes`.
// Returns 0 or the engine's error code (a raised index failure included); on failure nothing
// stays open, except a table that opened when `keep_table` (its indexes did not).
int OpenTable(const std::string& folder, bool exclusive, bool indexes, bool keep_table = false);

// True when the index file `name` in `folder` carries the out-of-date mark in its header.
bool IndexMarked(const std::string& folder, const std::string& name);

// Where a write stands, for the writer's journal: kIntent before the first file changes (the
// state about to be written), kDone after the engine reported success (the state written),
// kFailed after the engine reported that the write failed (the state that was not written).
enum class TPhase : char { kIntent = 'I', kDone = 'D', kFailed = 'F' };
// kRebuild: an index built again after a failed write left it marked (journaled with id 0).
enum class TOp : char {
  kAppend = 'A',
  kRewrite = 'R',
  kMemoEdit = 'E',
  kPack = 'P',
  kRebuild = 'B'
};
using TJournal = std::function<void(TPhase, TOp, int32_t id, const TRecordState&)>;

// Appends a record with its memo in the current area. False when the append lock is taken or
// the engine reports a failure (ErrorCode says which); *id receives the record's number once
// chosen. A failure after the intent was journaled is journaled too (kFailed), also when the
// engine raises it.
bool AppendRecord(const std::string& key, const TJournal& journal, int32_t* id = nullptr);

// Rewrites record `id`'s memo at the next version and saves the record, with `key` as its new
// key (empty: the key stays). False when the record lock is taken, the record does not exist or
// the engine reports a failure.
bool RewriteRecord(int32_t id, const std::string& key, const TJournal& journal);

// Packs the memo file (the area must be exclusive).
bool PackMemos(const TJournal& journal);

// Reads record `id` of the current area, which the caller holds locked so that no writer
// changes it meanwhile, and tells whether it is a record the writers could have left: ID `id`,
// a key of KeyText's form and a memo that reads whole the text of the record's version, or of
// the next one (a rewrite stopped between its memo and its record). Returns 0 and sets *wrong
// to "" or to what is wrong, or returns the engine's error code when the record or its memo
// does not read (no verdict then).
int ReadLockedRecord(int32_t id, std::string* wrong);

// The states each record may be in, from the journal of every write.
class TExpectation {
 public:
  // Feeds one journal entry, in the order the entries were written. A failed write takes its
  // state back out of those allowed: the engine promises that it changed nothing.
  void Note(TPhase phase, int32_t id, const TRecordState& state);
  // Records 1..n fixed at `state` (a table built before the writers started).
  void Fix(int32_t id, const TRecordState& state);

  // The states record `id` may hold; empty when no write of it was noted.
  const std::vector<TRecordState>& Allowed(int32_t id) const;
  // The record count must lie in [MinCount(), MaxCount()].
  int32_t MinCount() const { return min_count_; }
  int32_t MaxCount() const { return max_count_; }

 private:
  std::map<int32_t, std::vector<TRecordState>> allowed_;
  int32_t min_count_ = 0;
  int32_t max_count_ = 0;
};

struct TCheckResult {
  std::vector<std::string> violations;
  int32_t records = 0;
  // Memos that read the text of another state the record may be in than the state it holds
  // (a rewrite stopped between its memo and its record).
  int32_t memos_of_other_state = 0;
  // Indexes whose header count differs from the table's (a write stopped before the index was
  // brought up to date, or one marked out of date): a program that checks the count rebuilds
  // them, and so does the check.
  int32_t indexes_rebuilt = 0;
  // Records that hold none of the states allowed (their last completed state or one they were
  // being given), and records missing below the count that completed appends reached.
  int32_t writes_lost = 0;
  // Indexes whose header count matches the table (no out-of-date mark) that disagree with it.
  int32_t indexes_out_of_step = 0;
};

// Checks the table in `folder` with no writer running: the table, its memo file and both
// indexes open; the record count and every record's state and memo text are among those
// `expected` allows (each memo read whole); no two memos share a block and no memo lies in a
// free run (generation 139) or past the end; each index whose header count matches the table
// lists every record once under its own key, in key order, and the engine walks it in full.
// The engine is reset before and after.
TCheckResult CheckTable(const std::string& folder, const TExpectation& expected);

}  // namespace stress
