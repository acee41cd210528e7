/*
 * Stress-tests a table that has a memo field and two indexes, and checks what it left on disk.
 * Appends, rewrites and memo packs each journal an intent before they write, then journal done or
 * failed. TExpectation builds from that journal the states each record ID may hold, and the least
 * and most records the table may have. TChecker then opens the table exclusively and checks record
 * values and memo texts. It also checks that memo block runs, and in generation 139 the free list,
 * never share blocks, and it checks both index files by their layout and by an engine walk. All
 * engine state (ErrorCode, ErrorMsg, the current work area) is global, so each entry point clears
 * ErrorCode before it works.
 */
#include "tests/engine/stress/stress_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include "engine/bytes.h"
#include "engine/dbf_file.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/index_build.h"
#include "engine/index_driver.h"
#include "engine/memo_device.h"
#include "engine/memo_file.h"
#include "engine/memo_pack.h"
#include "engine/ndx_format.h"
#include "engine/work_area.h"

namespace stress {
namespace {

using namespace engine;

// Field numbers in the order CreateTable defines the fields: ID, VER, KEY, NOTE, counted from 1.
constexpr uint8_t kIdField = 1;
constexpr uint8_t kVerField = 2;
constexpr uint8_t kKeyField = 3;
constexpr uint8_t kNoteField = 4;

// A fixed hash of an ID and a version, so the checker can rebuild the memo text a record's version
// must have.
uint32_t Mix(int32_t id, int32_t ver) {
  uint32_t h = static_cast<uint32_t>(id) * 2654435761u ^ static_cast<uint32_t>(ver) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  return h ^ (h >> 13);
}

// The whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The KEY slot is a length byte followed by the text; the length is capped at kKeyLength, so a
// damaged length byte cannot read past the field.
std::string KeyOfCurrentRecord() {
  const uint8_t* slot = FieldAddress(kKeyField);
  return std::string(reinterpret_cast<const char*>(slot + 1),
                     std::min<size_t>(slot[0], kKeyLength));
}

// Always stores a full-length key: a shorter key is padded with spaces and a longer one is cut at
// kKeyLength.
void PutKey(const std::string& key) {
  uint8_t* slot = FieldAddress(kKeyField);
  slot[0] = kKeyLength;
  std::memset(slot + 1, ' ', kKeyLength);
  std::memcpy(slot + 1, key.data(), std::min<size_t>(key.size(), kKeyLength));
}

// Writes `lines` as the memo `ref` holds, through the memo text device, as a program edits a
// memo; `ref` then holds the new reference.
bool WriteMemoLines(int32_t& ref, const std::vector<std::string>& lines) {
  TMemoDevice f;
  // An Assign failure returns false without setting ErrorCode.
  if (!f.Assign(ref)) return false;
  // After the first failing call no further lines are written, but Close still runs; 101 is set
  // only when the engine left no error of its own.
  int rc = f.Rewrite();
  for (const std::string& line : lines) {
    if (rc == 0) rc = f.WriteLn(line);
  }
  const int close = f.Close();
  if ((rc != 0 || close != 0) && ErrorCode == 0) ErrorCode = 101;
  return rc == 0 && close == 0;
}

// Releases the area's locks on every way out of a write.
struct TUnlockOnExit {
  // Runs on every return or raised failure, and skips Unlock when no area is current.
  ~TUnlockOnExit() {
    if (CurrentWorkArea() != nullptr) Unlock();
  }
};

// Journals a write as failed on every way out of it (a raised failure included) unless it was
// journaled done.
class TFailedUnlessDone {
 public:
  // Holds the journal by reference, so the journal must outlive this object; copying is deleted so
  // only one object journals the outcome.
  TFailedUnlessDone(const TJournal& journal, TOp op, int32_t id, const TRecordState& state)
      : journal_(journal), op_(op), id_(id), state_(state) {}
  TFailedUnlessDone(const TFailedUnlessDone&) = delete;
  TFailedUnlessDone& operator=(const TFailedUnlessDone&) = delete;
  // An early return or raised failure after the intent is journaled therefore counts as kFailed.
  ~TFailedUnlessDone() {
    if (!done_) journal_(TPhase::kFailed, op_, id_, state_);
  }
  void Done() {
    // Set before the journal call, so a journal that raises here is not also journaled as failed.
    done_ = true;
    journal_(TPhase::kDone, op_, id_, state_);
  }

 private:
  const TJournal& journal_;
  TOp op_;
  int32_t id_;
  TRecordState state_;
  bool done_ = false;
};

std::string Describe(const TRecordState& s) {
  // For example {2, "K00000000007"} gives "ver 2 key 'K00000000007'".
  return "ver " + std::to_string(s.ver) + " key '" + s.key + "'";
}

// The lines of memo `ref` of the current area, read whole; false when it cannot be read.
bool ReadMemoLines(int32_t ref, std::vector<std::string>* lines) {
  lines->clear();
  // Reference 0 means the record has no memo: no lines, and the read counts as good.
  if (ref == 0) return true;
  if (!GetMemo(ref, 0, TMemoLines::kWhole)) return false;
  if (MemoLines) {
    // Copies no more than MemoLineCount lines and never past the end of the vector.
    for (int32_t i = 0; i < MemoLineCount && i < static_cast<int32_t>(MemoLines->size()); ++i) {
      lines->push_back((*MemoLines)[static_cast<size_t>(i)]);
    }
  }
  // Read before the lines are freed; a cut read fills `lines` but still returns false.
  const bool cut = MemoLinesCut;
  FreeMemoLines(true);
  return !cut;
}

// A run of blocks [first, first + count) and what holds it.
struct TRun {
  uint64_t first = 0;
  uint64_t count = 0;
  // Names the holder in violation messages.
  std::string owner;
};

// The block run of the memo at `ref` read from the memo file's bytes by the layout alone:
// a block-header memo by its stored length, a plain memo up to its 0x1A. False when the memo
// has no end inside the file.
bool MemoRun(const std::string& dbt, uint64_t b, int32_t ref, TRun* run) {
  // A reference is a block number, so the memo starts at ref * b; eight bytes must exist to test
  // for the header.
  const uint64_t at = static_cast<uint64_t>(ref) * b;
  if (ref <= 0 || at + 8 > dbt.size()) return false;
  uint64_t stored = 0;
  if (GetU16LE(dbt.data() + at) == 0xFFFF && GetU16LE(dbt.data() + at + 2) == 8) {
    stored = GetU32LE(dbt.data() + at + 4);
  } else {
    const size_t end = dbt.find('\x1A', at);
    if (end == std::string::npos) return false;
    // The plain end counts the 0x1A itself.
    stored = end - at + 1;
  }
  run->first = static_cast<uint64_t>(ref);
  // Rounded up to whole blocks, at least one: with b = 512 a stored length of 600 gives 2 blocks.
  run->count = std::max<uint64_t>(1, (stored + b - 1) / b);
  return true;
}

// The leaf entries of an index file in key order, read by the layout; "" or what is wrong.
struct TLeafEntry {
  uint32_t rec;
  std::string key;
};

// Header fields read here: next free page at 4, key length at 12, keys per page at 14, entry size
// at 18. Leaves are appended left to right, so `out` is in tree order. The first error found ends
// the walk.
std::string WalkIndexPage(const std::string& ndx, uint32_t page, int depth,
                          std::vector<TLeafEntry>* out) {
  const uint32_t next_free = GetU32LE(ndx.data() + 4);
  const uint16_t key_len = GetU16LE(ndx.data() + 12);
  const uint16_t per_page = GetU16LE(ndx.data() + 14);
  const uint16_t entry = GetU16LE(ndx.data() + 18);
  // Page 0 is the header, so a child must lie from page 1 up to the next free page, and the whole
  // page must be inside the file.
  if (page < 1 || page >= next_free || (uint64_t{page} + 1) * kNdxPageSize > ndx.size()) {
    return "page " + std::to_string(page) + " outside the file";
  }
  // The depth limit stops a page that points back up the tree from recursing forever.
  if (depth > 32) return "tree deeper than 32 pages";
  const char* p = ndx.data() + uint64_t{page} * kNdxPageSize;
  const uint32_t count = GetU32LE(p);
  if (count > per_page) return "page " + std::to_string(page) + " holds too many keys";
  // A leaf is a page whose first entry has no child page; each entry holds a child at 0, a record
  // number at 4 and the key at 8.
  if (GetU32LE(p + 4) == 0) {  // a leaf
    for (uint32_t i = 0; i < count; ++i) {
      const char* e = p + 4 + i * entry;
      out->push_back({GetU32LE(e + 4), std::string(e + 8, key_len)});
    }
    return "";
  }
  // A branch with `count` keys has count + 1 children, the last pointer following the last key.
  for (uint32_t i = 0; i <= count; ++i) {
    const std::string why = WalkIndexPage(ndx, GetU32LE(p + 4 + i * entry), depth + 1, out);
    if (!why.empty()) return why;
  }
  return "";
}

// `text` cut to 40 characters, with control characters and bytes from 0x7F shown as "?".
std::string Printable(std::string text) {
  if (text.size() > 40) text.resize(40);
  for (char& c : text) {
    if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) >= 127) c = '?';
  }
  return text;
}

// The first eight key bytes read as a little-endian double; the key must hold at least eight
// bytes.
double NumericKey(const std::string& key) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | static_cast<uint8_t>(key[static_cast<size_t>(i)]);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Checks one table folder against one expectation; Run moves the result out, so it is meant to be
// called once.
class TChecker {
 public:
  TChecker(const std::string& folder, const TExpectation& expected)
      : folder_(folder), expected_(expected) {}

  // The steps run in this order because CheckBlocks reads the memo references and gen_ that
  // CheckRecords gathers, and CheckIndexes reads its record count and keys. A failure raised by
  // the engine becomes one violation and ends the remaining steps; ResetEngine on both sides keeps
  // engine state from leaking in or out.
  TCheckResult Run() {
    ResetEngine();
    AbortOnError = false;
    try {
      if (OpenTable(folder_, true, false) != 0) {
        Violation("the table does not open: " + ErrorMsg);
      } else {
        CheckRecords();
        CheckBlocks();
        CheckIndexes();
      }
    } catch (const EWendalError& e) {
      Violation(std::string("the check was stopped by an engine failure: ") + e.what());
    }
    ResetEngine();
    return std::move(result_);
  }

 private:
  // One per record, at index record number - 1.
  struct TRecordSeen {
    int32_t ref = 0;
    std::string key;
    // When false, CheckBlocks counts only the memo's first block.
    bool memo_read = false;  // the memo read one of the texts the record may have
  };

  void Violation(const std::string& what) { result_.violations.push_back(what); }

  // writes_lost counts both records missing below MinCount and records whose state no allowed
  // state matches, when some state was allowed.
  void CheckRecords() {
    const int32_t n = RecCount();
    result_.records = n;
    if (n < expected_.MinCount()) result_.writes_lost += expected_.MinCount() - n;
    if (n < expected_.MinCount() || n > expected_.MaxCount()) {
      Violation("the table holds " + std::to_string(n) + " records, not " +
                std::to_string(expected_.MinCount()) + " to " +
                std::to_string(expected_.MaxCount()));
    }
    // 0 when there is no memo file, which also skips the free-list check.
    gen_ = CurrentMemoFile() != nullptr ? CurrentMemoFile()->Version : 0;
    if (CurrentMemoFile() == nullptr) Violation("the memo file is not open");
    for (int32_t r = 1; r <= n; ++r) {
      GO(r);
      if (ErrorCode != 0) {
        Violation("record " + std::to_string(r) + " does not read: " + ErrorMsg);
        // An empty entry (reference 0, empty key) keeps seen_ aligned with record numbers;
        // CheckBlocks skips a 0 reference.
        seen_.emplace_back();
        ErrorCode = 0;
        continue;
      }
      const std::string tag = "record " + std::to_string(r) + ": ";
      TRecordSeen seen{GetI32LE(FieldAddress(kNoteField)), KeyOfCurrentRecord()};
      seen_.push_back(seen);
      const int32_t id = GetI32LE(FieldAddress(kIdField));
      const TRecordState state{GetI32LE(FieldAddress(kVerField)), seen.key};
      if (id != r) Violation(tag + "holds ID " + std::to_string(id));
      const std::vector<TRecordState>& allowed = expected_.Allowed(r);
      // For example, if record 4 may hold [ver 1 key 'K…1'] and [ver 2 key 'K…2'] and holds ver 2
      // with the second key, it passes.
      if (std::find(allowed.begin(), allowed.end(), state) == allowed.end()) {
        if (!allowed.empty()) ++result_.writes_lost;
        std::string may;
        for (const TRecordState& s : allowed) may += " [" + Describe(s) + "]";
        Violation(tag + "holds " + Describe(state) + ", may hold" +
                  (may.empty() ? " nothing" : may));
      }
      if (CurrentMemoFile() == nullptr) continue;
      std::vector<std::string> lines;
      if (!ReadMemoLines(seen.ref, &lines)) {
        Violation(tag + "its memo at block " + std::to_string(seen.ref) +
                  " does not read: " + ErrorMsg);
        ErrorCode = 0;
        continue;
      }
      if (lines == MemoText(r, state.ver)) {
        seen_.back().memo_read = true;
        continue;
      }
      // A memo that matches another allowed version is counted rather than flagged, because a
      // write stores the memo before it stores the record.
      const bool other = std::any_of(allowed.begin(), allowed.end(), [&](const TRecordState& s) {
        return lines == MemoText(r, s.ver);
      });
      seen_.back().memo_read = other;
      if (other) {
        ++result_.memos_of_other_state;
      } else {
        Violation(tag + "its memo at block " + std::to_string(seen.ref) + " reads " +
                  (lines.empty() ? std::string("nothing") : "'" + Printable(lines.front()) + "'") +
                  " (" + std::to_string(lines.size()) + " lines), not the text of version " +
                  std::to_string(state.ver));
      }
    }
  }

  // No two memos share a block, no memo runs past the end, and in generation 139 no memo lies
  // in a free run and the free list is sound.
  void CheckBlocks() {
    // Every memo and free run is collected as a block run, and the runs are checked for overlap.
    TMemoFileRec* m = CurrentMemoFile();
    if (m == nullptr) return;
    const std::string dbt = ReadBytes(m->MemoName);
    const uint64_t b = m->BlockSize;
    // The block count is rounded up: a 1100-byte file with 512-byte blocks has 3 blocks.
    const uint64_t total = (dbt.size() + b - 1) / b;
    std::vector<TRun> runs;
    for (size_t i = 0; i < seen_.size(); ++i) {
      const int32_t ref = seen_[i].ref;
      if (ref == 0) continue;
      const std::string owner = "record " + std::to_string(i + 1) + "'s memo";
      // A memo that does not read its text has no length to go by: its first block counts.
      TRun run{static_cast<uint64_t>(ref), 1, ""};
      if (seen_[i].memo_read && !MemoRun(dbt, b, ref, &run)) {
        Violation(owner + " at block " + std::to_string(ref) + " has no end in the file");
      }
      if (run.first + run.count > total) Violation(owner + " runs past the end of the file");
      run.owner = owner;
      runs.push_back(run);
    }
    // The free list starts at the block number stored at offset 0. Each free run's first block
    // holds the next run at 0 and its length at 4, and the list ends at a block number at or past
    // the end.
    if (gen_ == 139) {
      uint64_t cur = GetU32LE(dbt.data());
      uint64_t prev_end = 1;
      for (size_t steps = 0; cur < total; ++steps) {
        const uint64_t next = GetU32LE(dbt.data() + cur * b);
        const uint64_t count = GetU32LE(dbt.data() + cur * b + 4);
        // More steps than blocks means a cycle. Runs must ascend without touching the header block
        // 0 or the previous run, and the next run must start at or after this one's end.
        if (steps > total || cur < prev_end || count == 0 || cur + count > total ||
            next < cur + count) {
          Violation("the free list is damaged at block " + std::to_string(cur));
          break;
        }
        // Free runs join the memo runs, so a memo lying inside a free run shows up as shared
        // blocks.
        runs.push_back({cur, count, "the free run at block " + std::to_string(cur)});
        prev_end = cur + count;
        cur = next;
      }
    }
    std::sort(runs.begin(), runs.end(),
              [](const TRun& a, const TRun& c) { return a.first < c.first; });
    // Sorted by first block, a run overlaps an earlier one exactly when it starts before the
    // furthest end reached so far.
    size_t reach = 0;
    // For example, runs at 1 of 2 blocks and at 2 of 1 block overlap, since 1 + 2 > 2; each
    // overlapping run is reported against the run that reaches furthest.
    for (size_t i = 1; i < runs.size(); ++i) {
      const TRun& a = runs[reach];
      const TRun& c = runs[i];
      if (a.first + a.count > c.first) {
        Violation(a.owner + " (blocks " + std::to_string(a.first) + "-" +
                  std::to_string(a.first + a.count - 1) + ") and " + c.owner + " (blocks " +
                  std::to_string(c.first) + "-" + std::to_string(c.first + c.count - 1) +
                  ") share blocks");
      }
      if (c.first + c.count > a.first + a.count) reach = i;
    }
  }

  // An index whose header count differs from the table count is rebuilt and counted, not checked;
  // any other index gets a layout check, then the engine walks both.
  void CheckIndexes() {
    const int32_t n = result_.records;
    for (const auto& [name, expr] : {std::pair<const char*, const char*>{kKeyIndexName, "KEY"},
                                     std::pair<const char*, const char*>{kIdIndexName, "ID"}}) {
      const std::string path = folder_ + name;
      if (IndexHeaderRecCount(path) != n) {
        ++result_.indexes_rebuilt;
        ErrorCode = 0;
        MakeExprIndex(expr, path);
        if (ErrorCode != 0) Violation(std::string(name) + " cannot be rebuilt: " + ErrorMsg);
        ErrorCode = 0;
        continue;
      }
      const size_t before = result_.violations.size();
      CheckIndexFile(name, ReadBytes(path), n);
      // An index counts once as out of step however many violations its layout check added.
      if (result_.violations.size() != before) ++result_.indexes_out_of_step;
    }
    // The engine opens both and walks each in full.
    ErrorCode = 0;
    Set_Index_To(folder_ + kKeyIndexName + " " + folder_ + kIdIndexName);
    if (ErrorCode != 0) {
      Violation("the indexes do not open: " + ErrorMsg);
      return;
    }
    // Order 1 is the KEY index and order 2 the ID index, as they were opened.
    for (int order = 1; order <= 2; ++order) {
      Set_Order_To(order);
      GoTop();
      int32_t walked = 0;
      // The bound stops at n + 1 steps, so an index that loops cannot walk forever.
      while (ErrorCode == 0 && !dEOF() && walked <= n) {
        ++walked;
        SKIP(1);
      }
      if (ErrorCode != 0 || walked != n) {
        ++result_.indexes_out_of_step;
        Violation("the engine walks " + std::to_string(walked) + " of " + std::to_string(n) +
                  " records in order " + std::to_string(order) +
                  (ErrorCode != 0 ? ": " + ErrorMsg : std::string()));
        ErrorCode = 0;
      }
    }
  }

  // Each record must appear exactly once, under the key it holds, and keys must not decrease.
  // Equal keys are allowed, and character keys compare bytewise.
  void CheckIndexFile(const std::string& name, const std::string& ndx, int32_t n) {
    if (ndx.size() < kNdxMinFileSize) {
      Violation(name + " is shorter than an index");
      return;
    }
    // The word at 16 marks a numeric index; the root page number is read from offset 0.
    const bool numeric = GetU16LE(ndx.data() + 16) != 0;
    std::vector<TLeafEntry> leaves;
    const std::string why = WalkIndexPage(ndx, GetU32LE(ndx.data()), 0, &leaves);
    if (!why.empty()) {
      Violation(name + ": " + why);
      return;
    }
    std::vector<int> times(static_cast<size_t>(n) + 1, 0);
    for (size_t i = 0; i < leaves.size(); ++i) {
      const TLeafEntry& e = leaves[i];
      const std::string at = name + " record " + std::to_string(e.rec);
      if (e.rec < 1 || e.rec > static_cast<uint32_t>(n)) {
        Violation(at + " names no record of the table");
        continue;
      }
      ++times[e.rec];
      const bool right =
          numeric ? NumericKey(e.key) == static_cast<double>(e.rec) : e.key == seen_[e.rec - 1].key;
      if (!right) Violation(at + " stands under a key the record does not hold");
      if (i > 0) {
        const std::string& prev = leaves[i - 1].key;
        const bool ordered = numeric ? NumericKey(prev) <= NumericKey(e.key) : prev <= e.key;
        if (!ordered) Violation(at + " stands before a smaller key");
      }
    }
    for (int32_t r = 1; r <= n; ++r) {
      if (times[static_cast<size_t>(r)] != 1) {
        Violation(name + " lists record " + std::to_string(r) + " " +
                  std::to_string(times[static_cast<size_t>(r)]) + " times");
      }
    }
  }

  std::string folder_;
  // Held by reference; the expectation must outlive the checker.
  const TExpectation& expected_;
  TCheckResult result_;
  uint32_t gen_ = 0;
  std::vector<TRecordSeen> seen_;
};

}  // namespace

std::vector<std::string> MemoText(int32_t id, int32_t ver) {
  const uint32_t h = Mix(id, ver);
  if (h % 11 == 3) return {};
  std::vector<std::string> lines;
  const uint32_t count = 1 + (h >> 4) % 17;
  for (uint32_t i = 0; i < count; ++i) {
    std::string line = "id " + std::to_string(id) + " ver " + std::to_string(ver) + " line " +
                       std::to_string(i) + " ";
    line.append((h >> (i % 16)) % 48,
                static_cast<char>('a' + (i + static_cast<uint32_t>(ver)) % 26));
    lines.push_back(std::move(line));
  }
  return lines;
}

// Each line adds two bytes, and the end adds 8 in generation 139 or 1 otherwise, matching the two
// layouts MemoRun reads. Lines of 20 and 30 characters give 54 + 8 = 62 in generation 139; an
// empty memo gives 0.
uint64_t StoredMemoSize(int32_t id, int32_t ver, uint32_t gen) {
  uint64_t size = 0;
  for (const std::string& line : MemoText(id, ver)) size += line.size() + 2;
  return size == 0 ? 0 : size + (gen == 139 ? 8 : 1);
}

std::string KeyText(uint32_t n) {
  char text[kKeyLength + 1];
  // "K" and eleven zero-padded digits of n modulo 100000000: 42 gives "K00000000042".
  std::snprintf(text, sizeof text, "K%011u", n % 100000000u);
  return std::string(text, kKeyLength);
}

std::string CreateTable(const std::string& folder, uint32_t gen, uint16_t block) {
  // Globals read when the memo file is created; a chosen block size is used only in generation
  // 139, and other generations use 512.
  MemoVersion = gen;
  MemoBlockSize = gen == 139 ? block : 512;
  std::vector<TFieldDef> fields = {
      {"ID", 'N', 8, 0}, {"VER", 'N', 8, 0}, {"KEY", 'C', kKeyLength, 0}, {"NOTE", 'M', 10, 0}};
  TDbfFileRec t;
  ErrorCode = 0;
  CreateDBF(t, folder + kTableName, static_cast<uint8_t>(fields.size()), fields);
  if (ErrorCode != 0) return "CreateDBF: " + ErrorMsg;
  if (OpenTable(folder, true, false) != 0) return "USE: " + ErrorMsg;
  // A failure raised by the index build is read back through ErrorCode; an empty result means
  // success.
  try {
    MakeExprIndex("KEY", folder + kKeyIndexName);
    if (ErrorCode == 0) MakeExprIndex("ID", folder + kIdIndexName);
  } catch (const EWendalError&) {
  }
  const std::string failed = ErrorCode != 0 ? "index build: " + ErrorMsg : "";
  CloseAll();
  return failed;
}

int OpenTable(const std::string& folder, bool exclusive, bool indexes, bool keep_table) {
  ErrorCode = 0;
  try {
    USE(folder + kTableName + (exclusive ? " EXCLUSIVE" : ""), nullptr, 0);
    if (ErrorCode == 0 && indexes) {
      Set_Index_To(folder + kKeyIndexName + " " + folder + kIdIndexName);
    }
  } catch (const EWendalError&) {
    // 254 marks a raised failure that left no error code.
    if (ErrorCode == 0) ErrorCode = 254;
  }
  const int rc = ErrorCode;
  // On failure the area is closed unless keep_table is set, and the error code is put back since
  // closing may change it.
  if (rc != 0 && CurrentWorkArea() != nullptr && !keep_table) {
    CloseArea();
    ErrorCode = static_cast<uint16_t>(rc);
  }
  return rc;
}

bool IndexMarked(const std::string& folder, const std::string& name) {
  std::ifstream in(folder + name, std::ios::binary);
  // A file shorter than this header prefix counts as not marked.
  uint8_t page[kNdxCountOffset + 4] = {};
  in.read(reinterpret_cast<char*>(page), sizeof page);
  return in.gcount() == static_cast<std::streamsize>(sizeof page) && NdxMarkedOutOfDate(page);
}

// The new ID is taken under the append lock. The memo is written first and its reference is stored
// in the record's NOTE field. Destructors run in reverse order, so a failure is journaled while
// the lock is still held.
bool AppendRecord(const std::string& key, const TJournal& journal, int32_t* id_out) {
  ErrorCode = 0;
  if (!ALock()) return false;
  TUnlockOnExit unlock;
  const int32_t id = RecCount() + 1;
  if (id_out != nullptr) *id_out = id;
  const TRecordState state{1, key};
  journal(TPhase::kIntent, TOp::kAppend, id, state);
  TFailedUnlessDone outcome(journal, TOp::kAppend, id, state);
  int32_t ref = 0;
  if (!WriteMemoLines(ref, MemoText(id, state.ver))) return false;
  ClearRecord();
  PutI32LE(FieldAddress(kIdField), id);
  PutI32LE(FieldAddress(kVerField), state.ver);
  PutKey(key);
  PutI32LE(FieldAddress(kNoteField), ref);
  Append();
  if (ErrorCode != 0) return false;
  outcome.Done();
  return true;
}

// An empty key is a memo edit that keeps the current key; either way the version rises by one. The
// record is read once to take its lock, then read again under it.
bool RewriteRecord(int32_t id, const std::string& key, const TJournal& journal) {
  ErrorCode = 0;
  if (id < 1 || id > RecCount()) return false;
  GO(id);
  if (ErrorCode != 0 || !RLock()) return false;
  TUnlockOnExit unlock;
  GO(id);  // the record as it stands now that no one else can change it
  if (ErrorCode != 0) return false;
  int32_t ref = GetI32LE(FieldAddress(kNoteField));
  const TOp op = key.empty() ? TOp::kMemoEdit : TOp::kRewrite;
  const TRecordState state{GetI32LE(FieldAddress(kVerField)) + 1,
                           key.empty() ? KeyOfCurrentRecord() : key};
  journal(TPhase::kIntent, op, id, state);
  TFailedUnlessDone outcome(journal, op, id, state);
  // The memo device may give the memo a new reference, which is stored back in the record.
  if (!WriteMemoLines(ref, MemoText(id, state.ver))) return false;
  PutI32LE(FieldAddress(kVerField), state.ver);
  PutKey(state.key);
  PutI32LE(FieldAddress(kNoteField), ref);
  Replace();
  if (ErrorCode != 0) return false;
  outcome.Done();
  return true;
}

// ID 0 makes TExpectation::Note ignore the pack; a failed pack journals no kFailed.
bool PackMemos(const TJournal& journal) {
  ErrorCode = 0;
  journal(TPhase::kIntent, TOp::kPack, 0, {});
  PackMemoFile();
  if (ErrorCode != 0) return false;
  journal(TPhase::kDone, TOp::kPack, 0, {});
  return true;
}

// Returns an engine error code, or 100 for a memo read failure that left none. A record that reads
// but is inconsistent returns 0 with the reason in `wrong`.
int ReadLockedRecord(int32_t id, std::string* wrong) {
  wrong->clear();
  ErrorCode = 0;
  GO(id);
  if (ErrorCode != 0) return ErrorCode;
  const int32_t holds = GetI32LE(FieldAddress(kIdField));
  const int32_t ver = GetI32LE(FieldAddress(kVerField));
  const std::string key = KeyOfCurrentRecord();
  const int32_t ref = GetI32LE(FieldAddress(kNoteField));
  const std::string tag = "record " + std::to_string(id) + " read under its lock ";
  if (holds != id) {
    *wrong = tag + "holds ID " + std::to_string(holds);
    return 0;
  }
  if (ver < 1 || key.size() != kKeyLength || key[0] != 'K') {
    *wrong = tag + "holds " + Describe({ver, Printable(key)});
    return 0;
  }
  std::vector<std::string> lines;
  if (!ReadMemoLines(ref, &lines)) return ErrorCode != 0 ? ErrorCode : 100;
  // The next version's memo is also accepted, since a rewrite stores the memo before the record.
  if (lines != MemoText(id, ver) && lines != MemoText(id, ver + 1)) {
    *wrong = tag + "(" + Describe({ver, key}) + ") has a memo at block " + std::to_string(ref) +
             " that reads " +
             (lines.empty() ? std::string("nothing") : "'" + Printable(lines.front()) + "'");
  }
  return 0;
}

// An intent adds a state the record may hold, and done leaves only its state and raises the least
// record count. Failed removes the first matching state and works out the most records again. For
// example, intent then failed for append ID 5 leaves ID 5 with no state, so the count may reach
// only the highest ID that still has one.
void TExpectation::Note(TPhase phase, int32_t id, const TRecordState& state) {
  if (id <= 0) return;
  // The entry is created even for a failed phase; an empty list means no state is allowed.
  std::vector<TRecordState>& allowed = allowed_[id];
  if (phase == TPhase::kFailed) {
    const auto it = std::find(allowed.begin(), allowed.end(), state);
    if (it != allowed.end()) allowed.erase(it);
    // A failed append adds no record: the count may reach only as far as a state is allowed.
    max_count_ = min_count_;
    for (const auto& [n, states] : allowed_) {
      if (!states.empty()) max_count_ = std::max(max_count_, n);
    }
    return;
  }
  if (phase == TPhase::kDone) {
    allowed.assign(1, state);
    min_count_ = std::max(min_count_, id);
  } else {
    allowed.push_back(state);
  }
  max_count_ = std::max(max_count_, id);
}

// Records a state as certain, as a done phase does.
void TExpectation::Fix(int32_t id, const TRecordState& state) { Note(TPhase::kDone, id, state); }

const std::vector<TRecordState>& TExpectation::Allowed(int32_t id) const {
  // A static empty list lets an unknown ID still return a reference.
  static const std::vector<TRecordState> kNone;
  const auto it = allowed_.find(id);
  return it == allowed_.end() ? kNone : it->second;
}

// A fresh checker each time, so no result carries over between checks.
TCheckResult CheckTable(const std::string& folder, const TExpectation& expected) {
  return TChecker(folder, expected).Run();
}

}  // namespace stress
