// The journal of a memo pack, and what settles a pack that was cut short.
//
// A pack renumbers the memo fields of its table before one rename puts the packed memo file in
// place; a process that dies in between leaves records of which some hold new numbers and some
// old ones, against the old memo file. So before the first number changes, the pack writes a
// journal beside the table ("<table base>.$PJ") that holds what a roll-forward needs: every
// memo field whose number changes, with its old and new number, and the size of the complete
// pack file. It is removed last, once the packed file is in place.
//
// Layout (little-endian):
//   0   8  "MEMOPACK"            8   2  format 1
//   10  2  the table's header length          12  2  its record length
//   14  4  its record count      18  8  the size of the pack file
//   26  4  entry count n
//   30  13 per entry: u32 record, u8 field, i32 old number, i32 new number (record order)
//   30 + 13n  8  FNV-1a (64 bits) of every byte before it
// The journal is written whole under a temporary name beside it ("<table base>.$PT"), flushed
// and renamed, so that no program ever finds it empty or cut off under its name: a journal of
// any other size or sum is damage, and only the holder of the table drops it.
//
// The order on disk that the settling relies on: the pack file is complete and flushed before
// the journal is written, the journal and the folder are flushed before the first record
// changes, the table is flushed before the rename, and the folder is flushed after the rename
// and again after the journal is removed.
//
// Only a program that holds the table exclusively removes a journal (or what a pack cut short
// left: the temporary journal and the pack file): a pack holds its table exclusively from
// start to end, so another program's open can never take the journal of a pack that runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct TDbfFileRec;

// One memo field whose number a pack changes.
struct TPackEntry {
  int32_t Rec = 0;
  uint8_t Field = 0;
  int32_t Old = 0;
  int32_t New = 0;
};

struct TPackJournal {
  uint16_t HeaderLen = 0;
  uint16_t RecLen = 0;
  int32_t RecCount = 0;
  uint64_t PackSize = 0;
  std::vector<TPackEntry> Entries;
};

// The journal beside the table file `table_file`: its folder and base name with ".$PJ".
std::string PackJournalName(const std::string& table_file);
// The name the journal is written under before it is renamed: the same with ".$PT".
std::string PackJournalTempName(const std::string& table_file);
// The pack file of the memo file `memo_name`: its folder and base name with ".$$$".
std::string PackFileName(const std::string& memo_name);

// The signed number a memo field's text holds (0 for a blank or unreadable text).
int32_t MemoFieldRef(const std::string& text);

// Writes the journal `name` whole (an existing file is replaced): through its temporary name,
// flushed and renamed, then its folder is flushed. Returns 0 or the DOS code; on failure
// neither file is left, as far as they can be removed.
int WritePackJournal(const std::string& name, const TPackJournal& journal);

enum class TJournalState { kNone, kTorn, kValid };
// Reads the journal `name` into *journal. Returns 0 with *state (kNone: there is none; kTorn:
// cut off or not a journal), or the DOS code when it exists and cannot be read.
int ReadPackJournal(const std::string& name, TPackJournal* journal, TJournalState* state);

// Drops what a pack left beside its table: the journal `journal_name`, the temporary journal
// and, unless `memo_name` is empty, the pack file of the memo file `memo_name`; the folder is
// flushed when the journal was there. A removal or flush that fails is tried once more. Only for
// a program that holds the table exclusively. Returns 0 or the DOS code of the journal's removal
// or of the flush (the other files go as far as they can).
int DropPackJournal(const std::string& journal_name, const std::string& memo_name);

// What settling a journal came to.
struct TSettled {
  uint16_t Code = 0;       // 0: every record reads its own memo (an error code otherwise)
  bool Installed = false;  // the pack file was renamed in place of the memo file
  bool Changed = false;    // records were rewritten
  bool Stands = false;     // the table agrees with the memo file in place (the journal may stay)
};

// Settles the valid journal `journal` (file `journal_name`) of the open table `t`, whose memo
// file is `memo_name`, by what the table and the files hold:
//   - every changed field still holds its old number: the pack had not started renumbering
//     (or rolled back); the old memo file stands and the journal is dropped (DropPackJournal);
//   - every one holds its new number and the pack file is gone: the rename was done; the
//     journal is dropped;
//   - otherwise, with the complete pack file still there: roll forward: every field gets its
//     new number, the table is flushed, the pack file is renamed over the memo file, then the
//     journal is dropped (each step flushed as the list at the top says).
// Writing and dropping need `can_write` (t open for writing, no other program having it
// open). Without it a table that stands as it is keeps its journal and the result is 0, unless
// `must_clear` (the table is about to be written, which would make the journal wrong); a roll
// forward, or `must_clear`, is then `refused_code`. A journal that does not fit the table (its
// header or record length or record count differs from t's, or an entry names no memo field
// of a record of t), or a renumbered table without its pack file, is 13 and nothing is
// changed. A journal that cannot be removed is an error only when `must_clear`. Records are
// read and written through GetDbfRecord and PutDbfRecord (so through t's record hooks); t's
// current record is left wherever the settling read last. Halting must be held off by the
// caller.
TSettled SettlePackJournal(TDbfFileRec& t, const std::string& memo_name,
                           const std::string& journal_name, const TPackJournal& journal,
                           bool can_write, uint16_t refused_code, bool must_clear);

// Run by USE before it opens a table (the memo module's hook): when a pack of the table
// `table_file` left a journal, settles it, opening the table by itself exclusively for
// writing, or when that is refused (5, 32) for reading to see whether it stands consistent as
// it is (the journal then stays for a later open that holds the table; a torn one too). An
// exclusive open (`exclusive_open`) that finds no journal drops a temporary journal and a pack
// file when it can have the table. `writable_open`: the table is about to be opened for
// writing. Returns 0 when the table may be opened, else the code it reported with "Memo pack
// not completed: " + memo file name + " [USE]" (the code of the refused open while another
// program, such as a pack, holds the table exclusively).
int FinishInterruptedPack(const std::string& table_file, bool writable_open, bool exclusive_open);

// Run by USE once its open `t` holds the table in its share mode (the memo module's hook), when
// no pack can start any more: a journal found now was left by a pack that took the table and was
// cut short after FinishInterruptedPack looked. An open that holds the table exclusively for
// writing settles it through `t` as FinishInterruptedPack would; any other open goes on only
// when the table stands as it is and the open will not write it, and otherwise gets
// kCheckPackAgain (nothing reported): it closes `t` and runs FinishInterruptedPack again, which
// settles the journal or refuses the open. With `last_round` that answer is a refusal instead
// (32). Returns 0 (also for no journal or a damaged one, which only a holder of the table
// drops), or the code it reported as FinishInterruptedPack does. t's record count, current
// record and end flags are left as they were.
int CheckHeldTable(TDbfFileRec& t, bool writable_open, bool last_round);

}  // namespace engine
